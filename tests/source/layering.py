#!/usr/bin/env python3
"""Checks the include rules of the source tree and prints every breach.

- Each folder includes only the folders below it (FOLDERS_BELOW).
- No two modules (a .h with its .cpp) include each other when one of them
  lives in retrieval/, browsing/ or shell/: the lower one would have to
  know the upper one.
- The window library is included only under shell/ and app/.
- app/ is included by nothing under src/.
- The load state shared by the retrieval layers (transfer_state()) is not
  reached from html/, browsing/ or shell/.

Usage: layering.py SOURCE_DIR   (the folder that holds src/)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^">]+)[">]')
LAYERED = ("retrieval/", "browsing/", "shell/")
# What each folder of src/ may include besides itself.
FOLDERS_BELOW = {
    "platform": set(),
    "retrieval": {"platform"},
    "protocols": {"retrieval", "platform"},
    "images": {"platform"},
    "html": {"images", "retrieval", "platform"},
    "layout": {"html", "images", "platform"},
    "browsing": {"protocols", "html", "images", "retrieval", "platform"},
    "shell": {"browsing", "layout", "protocols", "html", "images", "retrieval", "platform"},
    "app": {"shell", "browsing", "layout", "protocols", "html", "images", "retrieval", "platform"},
}
NO_LOAD_STATE = ("html/", "browsing/", "shell/")


def modules(src):
    """Module name (path under src/ without extension) -> {included path: line}."""
    found = {}
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            module = os.path.relpath(path, src).rsplit(".", 1)[0]
            includes = found.setdefault(module, {})
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if match:
                        includes.setdefault((match.group(1), match.group(2)),
                                            "%s:%d" % (os.path.relpath(path, src), number))
    return found


def breaches(src):
    found = modules(src)
    out = []
    local = {m: {p.rsplit(".", 1)[0]: where for (kind, p), where in inc.items()
                 if kind == '"' and p.rsplit(".", 1)[0] != m}
             for m, inc in found.items()}
    for a in sorted(local):
        for b, where in sorted(local[a].items()):
            if a < b and a in local.get(b, {}) and (a.startswith(LAYERED) or b.startswith(LAYERED)):
                out.append("%s and %s include each other (%s, %s)" % (a, b, where, local[b][a]))
    for module, includes in sorted(found.items()):
        for (kind, path), where in sorted(includes.items()):
            if kind == "<" and path.startswith("wx/") and not module.startswith(("shell/", "app/")):
                out.append("%s: the window library outside shell/ and app/ (%s)" % (where, path))
            if kind == '"' and path.startswith("app/") and not module.startswith("app/"):
                out.append("%s: includes the program's own %s" % (where, path))
            folder, included = module.split("/", 1)[0], path.split("/", 1)[0]
            if (kind == '"' and "/" in path and included in FOLDERS_BELOW and included != folder
                    and included not in FOLDERS_BELOW.get(folder, ())):
                out.append("%s: %s/ includes %s, above it" % (where, folder, path))
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src)
            if not rel.startswith(NO_LOAD_STATE) or not name.endswith((".h", ".cpp")):
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    if "transfer_state()" in line:
                        out.append("%s:%d: reads the retrieval layers' load state" % (rel, number))
    return out


def main():
    src = os.path.join(sys.argv[1], "src")
    if not os.path.isdir(src):
        print("no src/ under %s" % sys.argv[1], file=sys.stderr)
        return 2
    problems = breaches(src)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
