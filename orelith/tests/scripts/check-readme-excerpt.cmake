# Checks that README shows SOURCE verbatim, so that the program a reader copies is the one the tests
# build and run.
#   cmake -DREADME=<README.md> -DSOURCE=<file> -P check-readme-excerpt.cmake

file(READ ${README} readme)
file(READ ${SOURCE} source)
string(FIND "${readme}" "${source}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${README} does not show ${SOURCE} as it stands: copy the file into it again")
endif()
