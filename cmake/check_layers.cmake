# Fails when a source of the core library reaches into the UI: an include of a view, screen or shared
# app state ("ui/…", "features/…", "providers/…") or of a Qt Qml/Quick header.
# Usage: cmake -DDIRS="<dir>;<dir>" -DSTAMP=<file> -P check_layers.cmake
set(forbidden "^[ \t]*#[ \t]*include[ \t]*[<\"]((ui|features|providers)/|Qt(Qml|Quick)[A-Za-z0-9]*/|Q(Qml|Quick|JS)[A-Za-z]|qqml|qquick)")

set(offences)
foreach(dir IN LISTS DIRS)
    file(GLOB_RECURSE sources ${dir}/*.h ${dir}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS lines)
            if(line MATCHES "${forbidden}")
                list(APPEND offences "${source}: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()

if(offences)
    list(JOIN offences "\n  " text)
    message(FATAL_ERROR "velquin_core must not depend on the UI layer:\n  ${text}")
endif()
if(STAMP)
    file(TOUCH ${STAMP})
endif()
