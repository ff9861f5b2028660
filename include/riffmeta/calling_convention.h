/* SPDX-License-Identifier: MIT */
/* VW_CALL: the calling convention of every routine that crosses between the
   host and the filter, in either direction: the entry points, the HostIo
   operations, the SO routines and the utility library's option routines.

   It is the C default, cdecl (the caller removes the arguments), named so
   that it holds whatever default the host's compiler is set to: on 32-bit
   Windows a host built with MSVC's /Gz or gcc's -mrtd would otherwise call
   and be called in stdcall, and every call would leave the stack unbalanced.
   Elsewhere there is one convention and the macro is empty. A host declares
   its own routines of these types with VW_CALL too. */
#ifndef RIFFMETA_CALLING_CONVENTION_H
#define RIFFMETA_CALLING_CONVENTION_H

#if defined(_WIN32) && !defined(_WIN64)
#define VW_CALL __cdecl
#else
#define VW_CALL
#endif

#endif
