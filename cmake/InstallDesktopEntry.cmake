# Run at install time (cmake --install, make install): installs the launcher entry with
# its Exec naming the installed program by its full path under the prefix of this very
# install, so that it starts wherever that prefix's bin is not on the desktop's PATH
# (~/.local before it existed at login, /opt/...). The path is the one the program has
# once installed: DESTDIR, a staging root, is no part of it.
#
# Set by the caller: OCULORA_DESKTOP_ENTRY (the entry, whose Exec line is "Exec=oculora"),
# OCULORA_BINDIR and OCULORA_DATADIR (as GNUInstallDirs has them: relative to the prefix,
# or absolute).

macro(oculora_under_prefix variable folder)
  if(IS_ABSOLUTE "${folder}")
    set(${variable} "${folder}")
  else()
    set(${variable} "${CMAKE_INSTALL_PREFIX}/${folder}")
  endif()
endmacro()

oculora_under_prefix(program "${OCULORA_BINDIR}")
get_filename_component(program "${program}/oculora" ABSOLUTE)
oculora_under_prefix(applications "${OCULORA_DATADIR}")
set(applications "${applications}/applications")

# An argument of Exec: "%" doubled (a field code otherwise); where a reserved character
# is in it, quoted, with '"', '`', '$' and '\' escaped inside the quotes. Then the escapes
# of any string value of the file: '\' itself, and the line ends and tab.
set(argument "${program}")
string(REPLACE "%" "%%" argument "${argument}")
if(argument MATCHES "[ \t\n\"'\\\\<>~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" argument "${argument}")
  string(REPLACE "\"" "\\\"" argument "${argument}")
  string(REPLACE "`" "\\`" argument "${argument}")
  string(REPLACE "$" "\\$" argument "${argument}")
  set(argument "\"${argument}\"")
endif()
string(REPLACE "\\" "\\\\" argument "${argument}")
string(REPLACE "\n" "\\n" argument "${argument}")
string(REPLACE "\r" "\\r" argument "${argument}")
string(REPLACE "\t" "\\t" argument "${argument}")

file(READ "${OCULORA_DESKTOP_ENTRY}" entry)
string(FIND "${entry}" "\nExec=oculora\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${OCULORA_DESKTOP_ENTRY} has no line Exec=oculora to name the installed program in")
endif()
string(REPLACE "\nExec=oculora\n" "\nExec=${argument}\n" entry "${entry}")
# Written in place, as file(INSTALL) would put it there (under DESTDIR, readable by all,
# in the install's manifest without DESTDIR): nothing is written into the build tree, which
# whoever installs may only read.
set(installed "$ENV{DESTDIR}${applications}/oculora.desktop")
message(STATUS "Installing: ${installed}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${applications}")
file(WRITE "${installed}" "${entry}")
file(CHMOD "${installed}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${applications}/oculora.desktop")
