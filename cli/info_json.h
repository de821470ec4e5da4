#pragma once
// What `info --json` writes of a source: one JSON object on one line, with
// the fields that `info` shows, so that programs can read them.

#include <string>

#include "core/source_damage.h"
#include "core/stream_info.h"

namespace tonvert::cli {

// The object of a source that was read: its stream, texts (in UTF-8),
// header faults, damage and output forms; `error` is added when it is not
// empty (a codec without a module is described, then refused).
std::string InfoJson(const std::string& source, const StreamInfo& info, const SourceDamage& damage,
                     const std::string& error);

// The object of a source that could not be read: its path and the message.
std::string InfoErrorJson(const std::string& source, const std::string& error);

}  // namespace tonvert::cli
