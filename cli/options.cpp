#include "cli/options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "files/cipherfile.h"

namespace {

// A positive count in plain decimal, nothing else.
bool positive(const std::string& text, int& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    const long n = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || n < 1 || n > 4096)
        return false;
    value = static_cast<int>(n);
    return true;
}

} // namespace

int commonoption(const CliArgs& args, std::size_t& i, const std::string& command, CommonOptions& options,
                 bool quiet)
{
    const std::string& a = args[i];
    if (quiet && (a == "-q" || a == "--quiet")) {
        options.quiet = true;
        return 1;
    }
    std::string value;
    if (a == "-j" || a == "--jobs") {
        if (i + 1 == args.size()) {
            clierror(command + ": option '" + a + "' needs a count of threads");
            return -1;
        }
        value = args[++i];
    } else if (a.starts_with("--jobs=")) {
        value = a.substr(7);
    } else if (a.starts_with("-j") && a.size() > 2) {
        value = a.substr(2);
    } else {
        return 0;
    }
    if (!positive(value, options.jobs)) {
        clierror(command + ": the count of threads must be a whole number from 1 to 4096, not '" + value + "'");
        return -1;
    }
    return 1;
}

int jobcount(const CommonOptions& options)
{
    return options.jobs > 0 ? options.jobs : processorcount();
}
