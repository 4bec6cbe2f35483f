#!/usr/bin/env python3
"""scripts/check-includes against small houses: each case adds one file (or
one CMake list) to a clean house and says whether the check must refuse it,
and with which words."""

import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-includes")

CLEAN = {
    "sdk/ZeltModule.h": "#pragma once\n",
    "hosts/WindowOwner.h": "#pragma once\n",
    "engine/core/Log.h": "#pragma once\n",
    "engine/core/Engine.h": "#pragma once\n",
    "engine/core/EngineApi.h": '#include "ZeltModule.h"\n',
    "engine/render/ZeltGl.h": '#include "core/Log.h"\n',
    "engine/scene/lang/usVM.h": '#include "ZeltModule.h"\n#include "core/Log.h"\n',
    "engine/scene/Module.h": '#include "scene/lang/usVM.h"\n#include "render/ZeltGl.h"\n',
    "engine/script/Script.h": '#include "scene/Module.h"\n',
    "engine/ui/Menu.cpp": '#include "script/Script.h"\n#include "core/Engine.h"\n#include <GL/gl.h>\n',
    "engine/app/Zelt.h": "#pragma once\n",
    "engine/app/Zelt.cpp": '#include "app/Zelt.h"\n#include "ui/Menu.cpp"\n',
    "modules/ModuleKit.h": '#include "ZeltModule.h"\n',
    "modules/fx.cpp": '#include "ModuleKit.h"\n#include "PictureCopy.h"\n',
    "sdk/PictureCopy.h": "#pragma once\n",
    "engine/core/CMakeLists.txt": "add_library(zelt_core STATIC Log.cpp)\n"
    "target_include_directories(zelt_core PUBLIC ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/sdk)\n",
    "engine/scene/CMakeLists.txt": "add_library(zelt_scene STATIC Module.cpp)\n"
    "target_link_libraries(zelt_scene PUBLIC zelt_lang zelt_core zelt_hosts)\n",
    "engine/scene/lang/CMakeLists.txt": "add_library(zelt_lang STATIC usVM.cpp)\ntarget_link_libraries(zelt_lang PUBLIC zelt_core)\n",
}

# (what the case is, files added or replaced, words the refusal holds; None: accepted)
CASES = [
    ("the clean house", {}, None),
    ("core includes a floor above", {"engine/core/Log.cpp": '#include "app/Zelt.h"\n'}, "engine/core/Log.cpp:1"),
    ("ui includes net, its own floor", {"engine/net/Network.h": "#pragma once\n",
                                        "engine/ui/Panels.cpp": '\n#include "net/Network.h"\n'}, "engine/ui/Panels.cpp:2"),
    ("the language includes the scene runtime", {"engine/scene/lang/usParse.cpp": '#include "scene/Module.h"\n'},
     "scene/lang (floor 2) includes engine/scene/Module.h"),
    ("the language includes GL", {"engine/scene/lang/usLex.cpp": "#include <GL/gl.h>\n"}, "no GL header"),
    ("the language includes the engine context", {"engine/scene/lang/usLex.cpp": '#include "core/Engine.h"\n'},
     "does not include engine/core/Engine.h"),
    ("render includes the language, same floor", {"engine/render/Image.cpp": '#include "scene/lang/usVM.h"\n'},
     "engine/render/Image.cpp:1"),
    ("a module library includes the engine", {"modules/core.cpp": '#include "core/Log.h"\n'}, "modules/core.cpp:1"),
    ("the sdk includes the engine", {"sdk/Extra.h": '#include "core/Log.h"\n'}, "sdk/Extra.h:1"),
    ("an include of a missing file", {"engine/ui/Panels.cpp": '#include "ui/Gone.h"\n'}, "not a file"),
    ("a library links upward", {"engine/core/CMakeLists.txt": "add_library(zelt_core STATIC Log.cpp)\n"
                                "target_link_libraries(zelt_core PUBLIC zelt_scene)\n"}, "zelt_core (engine/core, floor 1) links zelt_scene"),
    ("modules/ on an engine include path", {"engine/core/CMakeLists.txt": "add_library(zelt_core STATIC Log.cpp)\n"
                                            "target_include_directories(zelt_core PUBLIC ${PROJECT_SOURCE_DIR}/modules)\n"},
     "modules/ on its include path"),
    ("a comment naming a higher header is no include", {"engine/core/Log.cpp": '// see "app/Zelt.h"\n'}, None),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as fh:
                fh.write(text)
        p = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return p.returncode, p.stdout


def main():
    failures = 0
    for name, extra, words in CASES:
        files = dict(CLEAN)
        files.update(extra)
        code, out = run(files)
        ok = (code == 0 and out == "") if words is None else (code == 1 and words in out)
        if not ok:
            failures += 1
            print("FAIL %s: exit %d, output:\n%s" % (name, code, out))
    print("%d case(s) failed" % failures if failures else "every case as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
