# Writes the manual page's sections beyond corvane --help, for help2man --include: each command's
# own help (its options and examples), and where the shipped presets and the example melody are.
#   cmake -DPROGRAM=corvane -DOUTPUT=corvane.h2m -DBUILD_PRESETS=<folder> -P ManualSections.cmake
# The program runs from the build tree, where its help names the source's preset folder; the
# manual names the installed one instead.
cmake_minimum_required(VERSION 3.25)

# Text as roff: backslashes escaped, and a line starting with a dot or an apostrophe (which roff
# would read as a request) guarded.
function(as_roff text result)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

set(installed_presets "share/corvane/presets of the installation (/usr/share/corvane/presets from the Debian package)")
set(manual "[COMMANDS]\n")
foreach(command render info tuning response demo)
    execute_process(COMMAND ${PROGRAM} ${command} --help RESULT_VARIABLE result
        OUTPUT_VARIABLE help ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "corvane ${command} --help failed (${result}): ${errors}")
    endif()
    string(REPLACE "${BUILD_PRESETS}" "${installed_presets}" help "${help}")
    as_roff("${help}" help)
    string(APPEND manual ".SS \"corvane ${command}\"\n.nf\n${help}.fi\n")
endforeach()

string(APPEND manual "[FILES]
.TP
.I share/corvane/presets/*.preset
The shipped presets (bell-choir, dorian-drone, fifths-shimmer, whole-tone-metal), found by name:
\\fB--preset bell-choir\\fR. Under the installation's prefix: /usr for the Debian package,
/usr/local by default for \\fBcmake --install\\fR.
.TP
.I share/corvane/examples/melody.mid
A short melody to play the fundamental with: \\fBcorvane render in.wav out.wav --midi
/usr/share/corvane/examples/melody.mid\\fR.
.TP
.I lib/corvane/Corvane.so
The effect module corvane loads (\\fB--module\\fR loads another).
.TP
.I lib/lv2/corvane.lv2/
The LV2 plug-ins Corvane and Corvane (mono), with the same presets.
")
file(WRITE ${OUTPUT} "${manual}")
