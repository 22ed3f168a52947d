# Makes the manual page of `veska` from its own --help text, so the two never differ.
#   cmake -DVESKA=path/to/veska -DVERSION=x.y.z -DOUT=veska.1 -P make_man.cmake
execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "${VESKA}" --help
                OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "veska --help failed (${rc})")
endif()

# roff: backslashes first, then minus signs, and a line must not begin with a dot or quote.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")

# The help text's sections: a title line, the usage lines, then "name:" headed blocks.
string(REGEX MATCH "usage: ([^\n]*\n([ ]+[^\n]*\n)*)" usage "${help}")
string(REGEX REPLACE "^usage: " "" usage "${usage}")
string(REGEX REPLACE "\n[ ]+" "\n" usage "${usage}")
set(sections "")
foreach(name options verbs environment)
  string(REGEX MATCH "\n${name}:\n(([ ][^\n]*)?\n)*" block "${help}")
  string(REGEX REPLACE "^\n${name}:\n" "" block "${block}")
  string(REGEX REPLACE "\n+$" "\n" block "${block}")
  # Each line loses the two spaces that indent the block (CMake's ^ would match repeatedly).
  string(REPLACE "\n  " "\n" block "\n${block}")
  string(REGEX REPLACE "^\n" "" block "${block}")
  string(TOUPPER "${name}" title)
  if(name STREQUAL "verbs")
    set(title "COMMANDS")
  endif()
  if(block STREQUAL "")
    message(FATAL_ERROR "veska --help has no '${name}:' section")
  endif()
  string(APPEND sections ".SH ${title}\n.nf\n${block}.fi\n")
endforeach()

file(WRITE "${OUT}"
".TH VESKA 1 \"\" \"veska ${VERSION}\" \"User Commands\"
.SH NAME
veska \\- VESKA\\-it cognitive assessment: the app and its command\\-line verbs
.SH SYNOPSIS
.nf
${usage}.fi
.SH DESCRIPTION
With no verb,
.B veska
opens the app window: the PDQ\\-5 questionnaire and four timed tasks (Spotter, Symbol Check,
Code Breaker, Trails), their results, history graphs and exports. A verb runs one job without a
window and prints its product on standard output; bad input gives a one\\-line error and a
non\\-zero exit status.
.B veska VERB \\-\\-help
prints the usage of one verb.
${sections}.SH FILES
.TP
.I ~/.local/share/veska\\-it/
results (data/, one folder per user) and preferences (prefs) when no \\-\\-home is given
.TP
.I /usr/share/veska\\-it/
the app's assets: texts, artwork, sounds, layouts, schemas
.SH EXIT STATUS
0 on success, 1 when a job fails, 2 for a usage error or when the app has no display.
")
