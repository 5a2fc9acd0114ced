#!/usr/bin/env bash
# The order of the folders inside core, platform and gui holds at configure time:
# a copy of the sources with one include against it, or with a folder the
# order does not place, fails to configure and names the file; the untouched
# copy configures. The folder graph of the untouched sources has no cycle.
# Configures only.
source "$(dirname "$0")/lib.sh"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

copy_sources() {  # copy_sources NAME: a copy of the sources, without builds
    mkdir -p "$WORK/$1"
    tar -C "$source_dir" --exclude=./build --exclude='./build-*' --exclude=./.git -cf - . | tar -C "$WORK/$1" -xf -
}
says() {  # says LOG TEXT: whether LOG holds TEXT, however cmake wrapped its lines
    local log text
    log=$(tr -s '[:space:]' ' ' <"$1")
    text=$(tr -s '[:space:]' ' ' <<<"$2")
    [[ "$log" == *"${text% }"* ]]
}
configure() {  # configure NAME: the copy's configure status; its output in NAME.log
    cmake -S "$WORK/$1" -B "$WORK/$1-build" -G Ninja -DROUZEL_BUILD_TESTS=OFF -DROUZEL_BUILD_BENCH=OFF \
        >"$WORK/$1.log" 2>&1
}

check "the sources' folder graph has no cycle" bash "$source_dir/scripts/include-edges.sh"

copy_sources untouched
configure untouched && rc=0 || rc=$?
[ "$rc" -eq 0 ] || tail -n 20 "$WORK/untouched.log"
check "the untouched copy configures" test "$rc" -eq 0

# name | file to change | line added | what the refusal says
while IFS='|' read -r name file line says; do
    copy_sources "$name"
    mkdir -p "$(dirname "$WORK/$name/$file")"
    printf '%s\n' "$line" >>"$WORK/$name/$file"
    configure "$name" && rc=0 || rc=$?
    check "$name: refused" test "$rc" -ne 0
    check "$name: the refusal says why" says "$WORK/$name.log" "$says"
    says "$WORK/$name.log" "$says" || tail -n 20 "$WORK/$name.log"
done <<'CASES'
values-up|Source/core/values/MachineAddress.h|#include "core/session/WakeSession.h"|MachineAddress.h includes #include "core/session/WakeSession.h": core/values sits below
favourites-up|Source/core/favourites/uRouzelFavourite.cpp|#include "core/remote/Relay.h"|uRouzelFavourite.cpp includes #include "core/remote/Relay.h": core/favourites sits below
machines-up|Source/core/machines/MachineWait.cpp|  #  include <core/session/WakeSession.h>|MachineWait.cpp includes   #  include <core/session/WakeSession.h>: core/machines sits below
system-up|Source/platform/system/Log.cpp|#include "platform/net/Resolver.h"|Log.cpp includes #include "platform/net/Resolver.h": platform/system sits below
text-up|Source/platform/text/Catalog.cpp|#include "platform/files/IniFile.h"|Catalog.cpp includes #include "platform/files/IniFile.h": platform/text sits below
tray-up|Source/gui/tray/TrayIcon.cpp|#include "gui/main/uMain.h"|TrayIcon.cpp includes #include "gui/main/uMain.h": gui/tray sits below
new-folder|Source/core/extra/Extra.h|#pragma once|core/extra has no place in the order of core
CASES

# The cycle check finds the cycle an upward include makes.
cycles=$(bash "$WORK/values-up/scripts/include-edges.sh" core) && rc=0 || rc=$?
check "the cycle check fails on an upward include" test "$rc" -eq 1
check "the cycle check names it" grep -qF "cycle in core: session <-> values" <<<"$cycles"
finish
