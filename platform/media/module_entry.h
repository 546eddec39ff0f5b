// What a filter module's exports call. The module defines its template table:
//
//     CFactoryTemplate g_Templates[] = {{L"My Filter", &CLSID_MyFilter, MyFilter::Create,
//                                        nullptr, &sudMyFilter}};
//     int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
//
// and links quenlo_filter_module_exports, whose DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer and DllUnregisterServer forward to the functions below and DllMain
// to DllEntryPoint.
#pragma once

#include "platform/media/class_factory.h"

extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

HRESULT DllGetClassObjectFromTemplates(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT DllCanUnloadNowFromTemplates();

// Registers (TRUE) or unregisters (FALSE) every template of the module: the COM keys
// CLSID\{clsid} (default value: the name), InprocServer32 (default value: this module's
// path; ThreadingModel "Both"), and the filter mapper entry of each template with setup
// data, in the DirectShow filters category. Returns the first failure or the last result.
HRESULT AMovieDllRegisterServer2(BOOL doRegister);

// DllMain's work: the templates' initialisation functions with TRUE on process attach
// and FALSE on process detach.
BOOL DllEntryPoint(void* module, DWORD reason, void* reserved);
