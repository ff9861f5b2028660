"""Builds the riffmeta package. The Python code needs no compiler: it calls
the host library's C interface through ctypes. When the checkout has been
built (build/release, or the folder named by RIFFMETA_LIBDIR), the native
libraries are copied into the package, so that an installed package works
on its own; otherwise it looks for an installed riffmeta at run time."""

import glob
import os
import shutil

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
                shutil.copyfile(path, os.path.join(target, os.path.basename(path)))
        print(f"riffmeta: native libraries copied from {os.path.realpath(folder)}")


class NativeDistribution(Distribution):
    # With the libraries inside, the wheel is for this platform only.
    def has_ext_modules(self):
        return native_folder() is not None


setup(cmdclass={"build_py": BuildWithLibraries}, distclass=NativeDistribution)
