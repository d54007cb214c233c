// A small command-line walker: options as "--name value" or "--name=value",
// everything else positional, "--" ends the options.
#ifndef ZORV_TOOL_ARGS_H
#define ZORV_TOOL_ARGS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common.h"

namespace zorvtool {

class Args {
  public:
    // `command` names the command in messages ("zorv read: ...").
    Args(int argc, char** argv, int first, const char* command)
        : argv_(argv + first, argv + argc), command_(command) {}

    // Moves to the next argument; false at the end.
    bool Next() {
        value_.clear();
        hasInline_ = false;
        if (pos_ >= argv_.size()) return false;
        current_ = argv_[pos_++];
        if (!optionsEnded_ && current_ == "--") {
            optionsEnded_ = true;
            return Next();
        }
        isOption_ = !optionsEnded_ && current_.size() > 1 && current_[0] == '-';
        if (isOption_) {
            const size_t eq = current_.find('=');
            if (current_.rfind("--", 0) == 0 && eq != std::string::npos) {
                value_ = current_.substr(eq + 1);
                current_ = current_.substr(0, eq);
                hasInline_ = true;
            }
        }
        return true;
    }
    bool IsOption() const { return isOption_; }
    const std::string& Current() const { return current_; }
    bool Is(const char* name) const { return isOption_ && current_ == name; }
    // The value of the current option; reports a missing one.
    bool Value(std::string& out) {
        if (hasInline_) {
            out = value_;
            return true;
        }
        if (pos_ >= argv_.size()) {
            std::fprintf(stderr, "zorv: %s needs a value\n", current_.c_str());
            return false;
        }
        out = argv_[pos_++];
        return true;
    }
    // A flag must not be given a value.
    bool Flag() const {
        if (hasInline_) std::fprintf(stderr, "zorv: %s takes no value\n", current_.c_str());
        return !hasInline_;
    }

    // Reports a value the current option does not take; always false.
    bool Reject(const std::string& value, const std::string& expected) const {
        std::fprintf(stderr, "zorv %s: %s %s: expected %s\n", command_, current_.c_str(), value.c_str(),
                     expected.c_str());
        return false;
    }
    // The current option's value as a number from low to high.
    bool Number(uint32_t low, uint32_t high, uint32_t& out) {
        std::string v;
        if (!Value(v)) return false;
        if (!ParseNumber(v.c_str(), high, out) || out < low)
            return Reject(v, "a number from " + std::to_string(low) + " to " + std::to_string(high));
        return true;
    }
    // The current option's value as a colour (0x00RRGGBB); marks it given.
    bool Colour(uint32_t& rgb, bool& given) {
        std::string v;
        if (!Value(v)) return false;
        if (!ParseColour(v, rgb)) return Reject(v, "a colour #RRGGBB or a name");
        given = true;
        return true;
    }

  private:
    std::vector<std::string> argv_;
    const char* command_;
    size_t pos_ = 0;
    std::string current_, value_;
    bool isOption_ = false, hasInline_ = false, optionsEnded_ = false;
};

}  // namespace zorvtool

#endif
