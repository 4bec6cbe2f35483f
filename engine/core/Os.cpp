#include "core/Os.h"

namespace os {

FatalSink& systemFatalSink(); // the OS half's real sink

namespace {
FatalSink* g_sink = nullptr;
}

FatalSink& fatalSink() { return g_sink ? *g_sink : systemFatalSink(); }

FatalSink* setFatalSink(FatalSink* sink) {
    FatalSink* old = g_sink;
    g_sink = sink;
    return old;
}

} // namespace os
