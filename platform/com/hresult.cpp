/*
 * Turns an HRESULT into text: eight hex digits, followed by the symbolic name when there is one.
 * HResultName looks the name up and answers null for a value it does not list, which HResultText
 * takes as the sign to print the number alone.
 */
#include "platform/com/hresult.h"

#include <cstdio>

namespace com {

namespace {

const char* HResultName(HRESULT hr) {
    switch (hr) {
    case S_OK:
        return "S_OK";
    case S_FALSE:
        return "S_FALSE";
    case E_NOTIMPL:
        return "E_NOTIMPL";
    case E_NOINTERFACE:
        return "E_NOINTERFACE";
    case E_POINTER:
        return "E_POINTER";
    case E_ABORT:
        return "E_ABORT";
    case E_FAIL:
        return "E_FAIL";
    case E_UNEXPECTED:
        return "E_UNEXPECTED";
    case E_OUTOFMEMORY:
        return "E_OUTOFMEMORY";
    case E_INVALIDARG:
        return "E_INVALIDARG";
    case CLASS_E_NOAGGREGATION:
        return "CLASS_E_NOAGGREGATION";
    case CLASS_E_CLASSNOTAVAILABLE:
        return "CLASS_E_CLASSNOTAVAILABLE";
    case REGDB_E_CLASSNOTREG:
        return "REGDB_E_CLASSNOTREG";
    case CO_E_NOTINITIALIZED:
        return "CO_E_NOTINITIALIZED";
    case CO_E_DLLNOTFOUND:
        return "CO_E_DLLNOTFOUND";
    case CO_E_ERRORINDLL:
        return "CO_E_ERRORINDLL";
    case SELFREG_E_CLASS:
        return "SELFREG_E_CLASS";
    default:
        return nullptr;
    }
}

} // namespace

std::string HResultText(HRESULT hr) {
    // The longest result, 0x80040111 (CLASS_E_CLASSNOTAVAILABLE), is 38 characters plus the null;
    // a name longer by more than one character needs a larger buffer, or snprintf cuts the text.
    char text[40];
    const char* name = HResultName(hr);
    if (name)
        std::snprintf(text, sizeof text, "0x%08X (%s)", static_cast<unsigned>(hr), name);
    else
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

} // namespace com
