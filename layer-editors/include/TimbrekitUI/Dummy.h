#pragma once

#include <TimbrekitUI/timbrekitui_export.h>

namespace TimbrekitUI {

// A type a host can name to make its linker keep the library, and with it the editors it registers.
class TIMBREKITUI_EXPORT Dummy
{
public:
    Dummy();
    Dummy(const Dummy&) = default;
    Dummy(Dummy&&) = default;
    Dummy& operator=(const Dummy&);
    Dummy& operator=(Dummy&&);
};

} // namespace TimbrekitUI
