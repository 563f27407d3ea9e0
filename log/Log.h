#pragma once

// Convenience macros over the logging library. Each deliverable defines
// VELOTUNE_LOG_NAME ("GUI" for the program, "YT" for the search plug-in).
//
//   VT_SCOPE("WindowMain::loadPlugins");
//   VT_LOG << "Find plugins in path: " << path;   // writes "\t" first

#include "log/LogFile.h"
#include "log/LogLine.h"
#include "log/LogScope.h"
#include "log/LoggerEngine.h"

#ifndef VELOTUNE_LOG_NAME
#define VELOTUNE_LOG_NAME "GUI"
#endif

#define VT_SCOPE_CAT2(a, b) a##b
#define VT_SCOPE_CAT(a, b) VT_SCOPE_CAT2(a, b)
#define VT_SCOPE(name) \
    LogScope VT_SCOPE_CAT(vtLogScope_, __LINE__)(QStringLiteral(name), QStringLiteral(VELOTUNE_LOG_NAME))

#define VT_LOG_TO(loggerName)                                                                   \
    if (LogFile *vtLogFile_ = LoggerEngine::instance()->logger(QStringLiteral(loggerName)); !vtLogFile_) { \
    } else                                                                                      \
        LogLine(vtLogFile_) << "\t"

#define VT_LOG VT_LOG_TO(VELOTUNE_LOG_NAME)
