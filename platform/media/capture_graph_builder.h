// The capture graph builder (CLSID_CaptureGraphBuilder2): helps a client build a graph
// that writes a file. Bound to a filter graph manager (SetFiltergraph, or one it makes
// itself when first asked), it adds the multiplexer and writer for an output file
// (SetOutputFileName). Only the AVI file type is served: the AVI multiplexer
// (CLSID_AviDest, avi_mux.h) writes the file itself, so the filter that comes back as
// the mux and the file sink are one object. The stream-control, capture-file and pin
// search methods of the interface answer E_NOTIMPL.
#pragma once

#include "platform/media/file_sink.h"
#include "platform/media/graph_interfaces.h"

inline constexpr CLSID CLSID_CaptureGraphBuilder2{
    0xBF87B6E1, 0x8C27, 0x11D0, {0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
inline constexpr IID IID_ICaptureGraphBuilder2{
    0x93E5A4E0, 0x2D50, 0x11D2, {0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3, 0x8D}};

using DWORDLONG = uint64_t;
struct IAMCopyCaptureFileProgress;

struct ICaptureGraphBuilder2 : IUnknown {
    // E_POINTER for null; E_UNEXPECTED when a graph is bound already.
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    // The bound graph (AddRef'd); without one the builder makes a graph manager first.
    virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
    // `type` MEDIASUBTYPE_Avi: adds the AVI multiplexer to the graph under "AVI Mux",
    // writing `fileName`; *mux gets it (AddRef'd), *sink (when asked for) its
    // IFileSinkFilter. Other types: E_INVALIDARG. Nothing is left in the graph on failure.
    virtual HRESULT SetOutputFileName(const GUID* type, LPCOLESTR fileName, IBaseFilter** mux,
                                      IFileSinkFilter** sink) = 0;
    virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter,
                                  REFIID riid, void** ppv) = 0;
    virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                 IBaseFilter* compressor, IBaseFilter* renderer) = 0;
    virtual HRESULT ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter,
                                  REFERENCE_TIME* start, REFERENCE_TIME* stop, WORD startCookie,
                                  WORD stopCookie) = 0;
    virtual HRESULT AllocCapFile(LPCOLESTR fileName, DWORDLONG size) = 0;
    virtual HRESULT CopyCaptureFile(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                                    IAMCopyCaptureFileProgress* callback) = 0;
    virtual HRESULT FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category,
                            const GUID* type, BOOL unconnected, int number, IPin** pin) = 0;

protected:
    ~ICaptureGraphBuilder2() = default;
};

namespace media {

// Makes CLSID_CaptureGraphBuilder2 creatable and registers the AVI multiplexer (from
// RegisterBuiltinClasses).
void RegisterCaptureClasses();

} // namespace media
