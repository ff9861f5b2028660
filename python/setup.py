"""Builds the riffmeta package. The Python code needs no compiler: it calls
the host library's C interface through ctypes, and the native libraries (the
host library, the module and the platform libraries) are copied into the
package, so that an installed package works on its own.

Where they come from:
- RIFFMETA_LIBDIR, when set: that folder, as it is;
- else, inside a riffmeta checkout: its release build (build/release/lib),
  which this script first brings up to date with cmake (configured when it
  is not, then only the two libraries built, nothing when they are current);
  when cmake or the compiler is missing or the build fails, the install
  fails with the command to run;
- else (python/ on its own): none, when a riffmeta is installed on the
  system for the package to find at run time; otherwise the install fails.

setuptools' own build folders go to a temporary folder, removed at the end,
so that an install leaves nothing in the source tree beyond build/."""

import ctypes.util
import glob
import os
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# Each file by the name the others look it up by: the host library and the
# module by their SONAMEs, the platform libraries by every name they have.
LIBRARIES = ("libriffmeta_host.so.0", "libriffmeta.so.0", "libnuvex.so*", "libprocheap.so*")
PRESET = "release"
# The host library and the module; the platform libraries come with them.
TARGETS = ("riffmeta_host_api", "riffmeta")


def checkout():
    """The riffmeta source tree python/ is part of, or None."""
    markers = ("CMakeLists.txt", "CMakePresets.json", os.path.join("include", "riffmeta", "riffmeta_host.h"))
    return ROOT if all(os.path.isfile(os.path.join(ROOT, m)) for m in markers) else None


def build_steps(root):
    """The cmake commands that bring the checkout's libraries up to date:
    configure the preset when its build folder is not configured, then build
    the two targets (ninja builds only what is missing or older than its
    sources)."""
    folder = os.path.join(root, "build", PRESET)
    steps = []
    if not all(os.path.isfile(os.path.join(folder, n)) for n in ("CMakeCache.txt", "build.ninja")):
        steps.append(["cmake", "--preset", PRESET])
    steps.append(["cmake", "--build", "--preset", PRESET, "--target", *TARGETS])
    return steps


def _fail(why, root):
    """Stops the install, saying why and what to run before trying again.
    pip shows this (it hides whatever a build that succeeds prints)."""
    fix = " && ".join(["cd " + shlex.quote(root), "bash scripts/setup.sh", f"cmake --preset {PRESET}",
                       f"cmake --build --preset {PRESET} --target " + " ".join(TARGETS)])
    raise SystemExit(
        f"riffmeta: {why}\n"
        "The package needs the riffmeta host library built from this checkout. Install what the build needs"
        " and build it (scripts/setup.sh installs the tools with apt-get):\n"
        f"    {fix}\n"
        "then run pip again. Or set RIFFMETA_LIBDIR to a folder that holds built libraries"
        f" ({', '.join(LIBRARIES)}) to copy those as they are."
    )


def build_libraries(root):
    """Runs the build steps in the checkout; returns its library folder."""
    if shutil.which("cmake") is None:
        _fail("cmake is not installed (not found on PATH).", root)
    for step in build_steps(root):
        print("riffmeta: " + shlex.join(step), flush=True)
        try:
            # Its output goes where pip shows it when the install fails.
            done = subprocess.run(step, cwd=root, stdout=sys.stderr, check=False)
        except OSError as error:
            _fail(f"cannot run {shlex.join(step)}: {error}", root)
        if done.returncode != 0:
            _fail(f"{shlex.join(step)} failed (exit status {done.returncode}) in {root}; its output is above.",
                  root)
    folder = os.path.join(root, "build", PRESET, "lib")
    if not os.path.isfile(os.path.join(folder, LIBRARIES[0])):
        _fail(f"the build gave no {LIBRARIES[0]} in {folder}.", root)
    return folder


def source():
    """Where the libraries will come from: ("given", folder), ("checkout",
    root), or ("installed", path) when python/ stands alone and the system
    has a riffmeta host library. Decided without building anything."""
    given = os.environ.get("RIFFMETA_LIBDIR")
    if given:
        if not os.path.isfile(os.path.join(given, LIBRARIES[0])):
            raise SystemExit(f"riffmeta: RIFFMETA_LIBDIR={given} holds no {LIBRARIES[0]}")
        return "given", given
    root = checkout()
    if root is not None:
        return "checkout", root
    installed = ctypes.util.find_library("riffmeta_host")
    if installed:
        return "installed", installed
    raise SystemExit(
        f"riffmeta: {HERE} is not inside a riffmeta checkout, RIFFMETA_LIBDIR is not set and no riffmeta host"
        " library is installed: the package would not work. Install from the python/ folder of a checkout,"
        f" set RIFFMETA_LIBDIR to the folder of a built {LIBRARIES[0]}, or install riffmeta first.")


def _runpath_kept(entry):
    """An entry the dynamic loader takes relative to the library itself or
    as an absolute folder; an empty one it takes as the working folder, and
    a relative one relative to it."""
    return entry.startswith(("/", "$ORIGIN", "${ORIGIN}"))


def clean_runpath(path):
    """Drops in place, from the runpath (and old-style rpath) of the ELF file
    `path`, every entry that the loader would take relative to the working
    folder: a build tree configured before runpaths were mended ends its own
    with empty ones ("$ORIGIN:"). The string shrinks within its room, padded
    with NUL bytes. Returns the (old, new) runpaths that changed."""
    with open(path, "r+b") as elf:
        data = elf.read()
        if data[:4] != b"\x7fELF" or data[4] not in (1, 2) or data[5] not in (1, 2):
            raise SystemExit(f"riffmeta: {path} is not an ELF file")
        order = "<" if data[5] == 1 else ">"
        wide = data[4] == 2
        if wide:
            phoff, = struct.unpack_from(order + "Q", data, 32)
            phentsize, phnum = struct.unpack_from(order + "HH", data, 54)
        else:
            phoff, = struct.unpack_from(order + "I", data, 28)
            phentsize, phnum = struct.unpack_from(order + "HH", data, 42)
        loads, dynamic = [], None
        for index in range(phnum):
            at = phoff + index * phentsize
            if wide:
                kind, _, offset, vaddr, _, filesz, _, _ = struct.unpack_from(order + "IIQQQQQQ", data, at)
            else:
                kind, offset, vaddr, _, filesz, _, _, _ = struct.unpack_from(order + "IIIIIIII", data, at)
            if kind == 1:  # PT_LOAD
                loads.append((vaddr, offset, filesz))
            elif kind == 2:  # PT_DYNAMIC
                dynamic = (offset, filesz)
        if dynamic is None:
            return []
        entry = struct.Struct(order + ("qQ" if wide else "iI"))
        strtab, paths = None, []
        for at in range(dynamic[0], dynamic[0] + dynamic[1], entry.size):
            tag, value = entry.unpack_from(data, at)
            if tag == 0:  # DT_NULL
                break
            if tag == 5:  # DT_STRTAB
                strtab = value
            elif tag in (15, 29):  # DT_RPATH, DT_RUNPATH
                paths.append(value)
        if not paths:
            return []
        base = next((offset + strtab - vaddr for vaddr, offset, size in loads if vaddr <= strtab < vaddr + size), None)
        if base is None:
            raise SystemExit(f"riffmeta: {path}: its string table is in no loaded segment")
        changed = []
        for index in paths:
            start = base + index
            old = data[start:data.index(b"\0", start)].decode("utf-8", "surrogateescape")
            new = ":".join(e for e in old.split(":") if _runpath_kept(e))
            if new == old:
                continue
            if not new:
                raise SystemExit(f"riffmeta: {path}: its runpath {old!r} has no folder of its own; rebuild it")
            elf.seek(start)
            elf.write(new.encode("utf-8", "surrogateescape").ljust(len(old.encode("utf-8", "surrogateescape")), b"\0"))
            changed.append((old, new))
        return changed


class BuildWithLibraries(build_py):
    def run(self):
        super().run()
        kind, where = source()
        if kind == "installed":
            print(f"riffmeta: no libraries copied; the package will use the installed {where}")
            return
        folder = build_libraries(where) if kind == "checkout" else where
        target = os.path.join(self.build_lib, "riffmeta", "_lib")
        os.makedirs(target, exist_ok=True)
        for pattern in LIBRARIES:
            matches = glob.glob(os.path.join(folder, pattern))
            if not matches:
                raise SystemExit(f"riffmeta: {folder} holds no {pattern}")
            for path in matches:
                copy = os.path.join(target, os.path.basename(path))
                shutil.copyfile(path, copy)
                for old, new in clean_runpath(copy):
                    print(f"riffmeta: {os.path.basename(path)}: runpath {old!r} made {new!r}")
        print(f"riffmeta: native libraries copied from {os.path.realpath(folder)}")


class NativeDistribution(Distribution):
    # With the libraries inside, the wheel is for this platform only.
    def has_ext_modules(self):
        return source()[0] != "installed"


# Run by pip (and setuptools) as the main script; imported by the tests.
if __name__ == "__main__":
    scratch = tempfile.mkdtemp(prefix="riffmeta-setup-")
    try:
        setup(cmdclass={"build_py": BuildWithLibraries}, distclass=NativeDistribution,
              options={"build": {"build_base": os.path.join(scratch, "build")},
                       "egg_info": {"egg_base": scratch}})
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
