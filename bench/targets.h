// The figures the benchmark is held to: one line per target and case, with the
// value for fast=0 and fast=1 and the limit the fast=1 value must not exceed.
// Printed as "TARGET|what|case|fast0|fast1|limit" lines for run.sh's summary;
// kNotMeasured stands for a value not measured ("-"), and a limit of
// kNotMeasured marks a figure that is only reported.
#pragma once
#include <string>
#include <vector>

constexpr double kNotMeasured = -1e300;

struct TargetLine {
    std::string what, subject;
    double fast0 = 0, fast1 = 0, limit = 0;
};

class Targets {
public:
    void Add(const std::string& what, const std::string& subject, double fast0, double fast1, double limit) {
        lines_.push_back({what, subject, fast0, fast1, limit});
    }
    void Print() const;

private:
    std::vector<TargetLine> lines_;
};
