# The fourteen stock sound files, 00.kfa to 13.kfa: the index in two digits, as the program forms
# the name. Used where the build makes them and where the install rules copy them.
function(selvio_stock_sound_files out_var folder)
  set(files)
  foreach(i RANGE 0 13)
    if(i LESS 10)
      set(i "0${i}")
    endif()
    list(APPEND files ${folder}/${i}.kfa)
  endforeach()
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()
