#!/usr/bin/env python3
"""Windows compile check: every source of the program, its tool, tests and benchmarks compiled
for Windows with the MinGW-w64 cross compiler in syntax-only mode, and the resource file with
its resource compiler. It proves that the Windows branches compile against the headers used
here; it does not link, run, or compile with MSVC.

Usage: scripts/wincheck.py [BUILD_DIR]   (default build/asan; it needs compile_commands.json)
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CXX = "x86_64-w64-mingw32-g++-posix"  # the posix flavour has std::thread
WINDRES = "x86_64-w64-mingw32-windres"
SOURCE_FOLDERS = ("src", "tools", "tests", "bench")
# Defines of this machine's build that have no place in a Windows one.
LINUX_ONLY_DEFINES = ("-DQUARVEL_HAVE_X11",)
# Headers of C libraries that live in /usr/include beside glibc's: the cross compiler may see
# them, never the rest of that folder.
SHIMMED_HEADERS = ("xlsxwriter.h", "xlsxwriter", "zlib.h", "zconf.h")


def windows_flags(command, shim):
    """The include, define, standard and warning flags of a native compile command."""
    args = shlex.split(command)
    kept = []
    i = 1
    while i < len(args):
        arg = args[i]
        if arg in ("-isystem", "-I") and i + 1 < len(args):
            path = args[i + 1]
            i += 2
            if "mkspecs" not in path:  # the Linux build's platform definitions
                kept += [arg, path]
            continue
        if arg.startswith("-D") and arg not in LINUX_ONLY_DEFINES:
            kept.append(arg)
        elif arg.startswith("-I") or arg.startswith("-std=") or arg.startswith("-W"):
            kept.append(arg)
        i += 1
    return kept + ["-isystem", shim, "-fsyntax-only"]


def make_shim(folder):
    os.makedirs(folder, exist_ok=True)
    for name in SHIMMED_HEADERS:
        link = os.path.join(folder, name)
        if not os.path.lexists(link):
            os.symlink(os.path.join("/usr/include", name), link)
    return folder


def check(entry, shim):
    cmd = [CXX] + windows_flags(entry["command"], shim) + [entry["file"]]
    done = subprocess.run(cmd, cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], done.returncode, done.stderr


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/asan"))
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    own = [e for e in commands
           if os.path.relpath(e["file"], ROOT).split(os.sep)[0] in SOURCE_FOLDERS]
    if not own:
        print("wincheck: no sources in the compile database", file=sys.stderr)
        return 1
    shim = make_shim(os.path.join(build, "wincheck-shim"))
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for path, status, errors in pool.map(lambda e: check(e, shim), own):
            if status != 0:
                failed += 1
                print(f"wincheck: {os.path.relpath(path, ROOT)} does not compile for Windows:\n"
                      f"{errors}", file=sys.stderr)

    res = os.path.join(ROOT, "res")
    rc = subprocess.run([WINDRES, "Quarvel.rc", "-O", "coff", "-o",
                         os.path.join(build, "wincheck-Quarvel.res")],
                        cwd=res, capture_output=True, text=True)
    if rc.returncode != 0:
        failed += 1
        print(f"wincheck: res/Quarvel.rc does not compile:\n{rc.stderr}", file=sys.stderr)

    print(f"wincheck: {len(own)} sources and the resource file compiled for Windows, "
          f"{failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
