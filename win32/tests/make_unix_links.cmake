# Makes the Unix symbolic links of win32.files_test's UnixLinks case in FOLDER: under Wine a
# link on the disk is a Unix link, which a Windows program cannot make itself.
#   cmake -DFOLDER=<folder> -P make_unix_links.cmake
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/folder")
file(WRITE "${FOLDER}/file.png" "PNG")
foreach(pair "to-file.png=file.png" "dangling.png=missing.png" "to-folder.png=folder"
             "chain.png=to-file.png" "chain-gone.png=dangling.png")
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 link)
  list(GET parts 1 target)
  file(CREATE_LINK "${target}" "${FOLDER}/${link}" SYMBOLIC RESULT failed)
  if(failed)
    message(FATAL_ERROR "cannot make the link ${FOLDER}/${link}: ${failed}")
  endif()
endforeach()
