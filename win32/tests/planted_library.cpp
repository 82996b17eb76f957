// A stand-in for a library someone planted in a working folder: it only has to load.
#include <windows.h>

extern "C" __declspec(dllexport) int PlantedLibraryMarker() { return 42; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
