// A small command-line walker: options as "--name value" or "--name=value",
// everything else positional, "--" ends the options.
#ifndef ZORV_TOOL_ARGS_H
#define ZORV_TOOL_ARGS_H

#include <cstdio>
#include <string>
#include <vector>

namespace zorvtool {

class Args {
  public:
    Args(int argc, char** argv, int first) : argv_(argv + first, argv + argc) {}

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

  private:
    std::vector<std::string> argv_;
    size_t pos_ = 0;
    std::string current_, value_;
    bool isOption_ = false, hasInline_ = false, optionsEnded_ = false;
};

}  // namespace zorvtool

#endif
