"""Builds the riffmeta package. The Python code needs no compiler: it calls
the host library's C interface through ctypes. When the checkout has been
built (build/release, or the folder named by RIFFMETA_LIBDIR), the native
libraries are copied into the package, so that an installed package works
on its own; otherwise it looks for an installed riffmeta at run time."""

import glob
import os
import shutil
import struct

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = os.path.dirname(os.path.abspath(__file__))
# Each file by the name the others look it up by: the host library and the
# module by their SONAMEs, the platform libraries by every name they have.
LIBRARIES = ("libriffmeta_host.so.0", "libriffmeta.so.0", "libnuvex.so*", "libprocheap.so*")


def native_folder():
    """The folder to copy the libraries from, or None."""
    given = os.environ.get("RIFFMETA_LIBDIR")
    if given:
        if not os.path.isfile(os.path.join(given, LIBRARIES[0])):
            raise SystemExit(f"RIFFMETA_LIBDIR={given} holds no {LIBRARIES[0]}")
        return given
    built = os.path.join(HERE, "..", "build", "release", "lib")
    return built if os.path.isfile(os.path.join(built, LIBRARIES[0])) else None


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
        folder = native_folder()
        if folder is None:
            print("riffmeta: no built libraries found; the package will look for an installed riffmeta")
            return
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
        return native_folder() is not None


# Run by pip (and setuptools) as the main script; imported by the tests.
if __name__ == "__main__":
    setup(cmdclass={"build_py": BuildWithLibraries}, distclass=NativeDistribution)
