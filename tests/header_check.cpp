// The public headers as C++: the C check, compiled by the C++ compiler.
#include "header_check.c"
