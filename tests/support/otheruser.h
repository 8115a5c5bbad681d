// Runs the treeval command as another user. The build tree may sit in a
// directory other users cannot enter (a fresh checkout in a private
// directory), so the command and the project's shared libraries are copied
// into a directory everyone can read, and found there through
// LD_LIBRARY_PATH.
#ifndef TREEVAL_TEST_OTHERUSER_H
#define TREEVAL_TEST_OTHERUSER_H

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

class TreevalAsOtherUser {
public:
    // ids: setpriv's options naming the user, e.g. {"--reuid=1002", "--regid=3000"}.
    explicit TreevalAsOtherUser(std::vector<std::string> ids) : ids_(std::move(ids)) {
        namespace fs = std::filesystem;
        chmod(copies_.path().c_str(), 0755);
        fs::copy_file(TREEVAL_BIN, copies_.file("treeval"));
        std::istringstream libraries(TREEVAL_LIBS);
        for (std::string library; std::getline(libraries, library, ':');)
            fs::copy_file(library, copies_.file(fs::path(library).filename()));
    }

    RunResult run(const std::vector<std::string>& args) const {
        std::vector<std::string> prefix{"env", "LD_LIBRARY_PATH=" + copies_.path(), "setpriv"};
        prefix.insert(prefix.end(), ids_.begin(), ids_.end());
        return runProgram(copies_.file("treeval"), args, "", "", prefix);
    }

private:
    std::vector<std::string> ids_;
    TempDir copies_;
};

#endif
