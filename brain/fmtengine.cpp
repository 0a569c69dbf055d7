// The one compiled copy of fmt's formatting engine for char that the
// project's sources call. The precompiled outside headers declare it extern
// (cmake/pch/outside_headers.h) so that no other source compiles its own;
// libfmt's own copy cannot serve, because GCC, which built the library, and
// clang name this template's instantiation differently.
#include <fmt/format.h>

#if FMT_VERSION >= 90000 && FMT_VERSION < 100000 && !defined(FMT_HEADER_ONLY)
FMT_BEGIN_NAMESPACE
namespace detail {
template FMT_API void vformat_to<char>(buffer<char>&, basic_string_view<char>,
                                       basic_format_args<FMT_BUFFER_CONTEXT(type_identity_t<char>)>, locale_ref);
}
FMT_END_NAMESPACE
#endif
