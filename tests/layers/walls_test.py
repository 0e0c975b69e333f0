#!/usr/bin/env python3
"""Checks that configuring refuses every dependency the table of libraries forbids.

usage: walls_test.py CMAKE SOURCE_DIR CXX

Each case configures a small project of its own (in a scratch folder) that includes the
repository's cmake/tallydex.cmake and declares a few libraries of src/ (and perhaps a
library of tools/) as a case says; the configuration must succeed, or fail with the
message the case names. Prints each case that went wrong and exits 1 when there is any.
"""
import os
import subprocess
import sys
import tempfile

# A case: its name, the CMake text of each library's folder (src/NAME or tools), and the
# message the configuration must fail with (None: it must succeed).
LIB = "tx_library({name} SOURCES {name}.cc HEADERS {name}.h {args})"
CASES = [
    ("format draws on the console, the console on support and platform",
     {"format": LIB.format(name="format", args="DEPS tx_console tx_platform"),
      "console": LIB.format(name="console", args="DEPS tx_support tx_platform"),
      "support": LIB.format(name="support", args="DEPS tx_platform"),
      "platform": LIB.format(name="platform", args="")},
     None),
    ("listing may not use the console",
     {"listing": LIB.format(name="listing", args="DEPS tx_format tx_console"),
      "format": LIB.format(name="format", args="DEPS tx_console"),
      "console": LIB.format(name="console", args="")},
     "tx_listing may not depend on tx_console"),
    ("peers of one band do not use each other",
     {"config": LIB.format(name="config", args="PUBLIC_DEPS tx_filebase"),
      "filebase": LIB.format(name="filebase", args="")},
     "tx_config may not depend on tx_filebase"),
    ("nothing points upwards",
     {"platform": LIB.format(name="platform", args="DEPS tx_support"),
      "support": LIB.format(name="support", args="")},
     "tx_platform may not depend on tx_support: it may use no other library"),
    ("a library reaches no forbidden one through another's public dependencies",
     {"listing": LIB.format(name="listing", args="DEPS tx_format"),
      "format": LIB.format(name="format", args="PUBLIC_DEPS tx_console"),
      "console": LIB.format(name="console", args="")},
     "tx_listing may not depend on tx_console (through the PUBLIC_DEPS of tx_format)"),
    ("DEPS names only libraries of src/",
     {"support": LIB.format(name="support", args="DEPS Threads::Threads")},
     "tx_support may not depend on Threads::Threads"),
    ("a folder that is not in the table",
     {"extras": LIB.format(name="extras", args="")},
     "tx_extras: not a library of TX_SOURCE_TREE"),
    ("src/ links nothing that tools/ builds",
     {"support": LIB.format(name="support", args="") +
                 "\ntarget_link_libraries(tx_support PRIVATE tx_kit)",
      "tools": "add_library(tx_kit STATIC kit.cc)"},
     "tx_support (src/support) may not link tx_kit, which tools/ builds"),
    ("a target of src/ sees the source tree only through the include roots",
     {"filebase": LIB.format(name="filebase", args="") +
                  "\nadd_executable(fuzz_probe filebase.cc)"
                  "\ntarget_include_directories(fuzz_probe PRIVATE ${PROJECT_SOURCE_DIR}/tools)",
      "tools": "add_library(tx_kit STATIC kit.cc)"},
     "fuzz_probe (src/filebase) may not see"),
]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def make_project(root, source_dir, folders):
    """Writes the project of one case under root."""
    libraries = [name for name in folders if name != "tools"]
    top = ["cmake_minimum_required(VERSION 3.20)", "project(walls_case LANGUAGES CXX)",
           f'include("{source_dir}/cmake/tallydex.cmake")']
    top += [f"add_subdirectory(src/{name})" for name in libraries]
    if "tools" in folders:
        top.append("add_subdirectory(tools)")
    top.append("tx_check_walls()")
    write(os.path.join(root, "CMakeLists.txt"), "\n".join(top) + "\n")
    for name in libraries:
        folder = os.path.join(root, "src", name)
        write(os.path.join(folder, "CMakeLists.txt"), folders[name] + "\n")
        write(os.path.join(folder, name + ".h"), "#pragma once\n")
        write(os.path.join(folder, name + ".cc"), f'#include "{name}/{name}.h"\n')
    if "tools" in folders:
        write(os.path.join(root, "tools", "CMakeLists.txt"), folders["tools"] + "\n")
        write(os.path.join(root, "tools", "kit.cc"), "int kit() { return 0; }\n")


def main():
    cmake, source_dir, cxx = sys.argv[1:4]
    wrong = []
    for name, folders, message in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            make_project(scratch, source_dir, folders)
            run = subprocess.run([cmake, "-S", scratch, "-B", os.path.join(scratch, "build"),
                                  f"-DCMAKE_CXX_COMPILER={cxx}"],
                                 capture_output=True, text=True)
            # CMake breaks long messages over lines; the message is looked for in one line.
            output = " ".join((run.stdout + run.stderr).split())
            if message is None and run.returncode != 0:
                wrong.append(f"{name}: configuring failed:\n{run.stdout}{run.stderr}")
            elif message is not None and run.returncode == 0:
                wrong.append(f"{name}: configured, but must fail with: {message}")
            elif message is not None and message not in output:
                wrong.append(f"{name}: failed without saying: {message}\n{output}")
    for line in wrong:
        print(line)
    print(f"{len(CASES)} cases, {len(wrong)} wrong")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
