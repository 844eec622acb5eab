// Folders on the command line (-r/--recursive): each folder named as a FILE
// stands for the files in it that the command takes, found depth first in
// name order (a folder's entries sorted by their bytes, a subfolder entered
// at its place among them), each then worked on as if it had been named on
// the command line itself. Which files a command takes is told by their
// kind alone (files/filekind), so a walk never feeds a command the files
// that quorvel itself wrote unless that command reads them.
//
// The whole walk is done before the first file is worked on: the files that
// the work writes into the tree are not walked into, and the progress line
// counts the files and bytes of the whole walk. What the walk says (a link
// not followed, a FIFO skipped, a folder that could not be read) comes at
// its place among the files' results.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/options.h"
#include "files/filekind.h"

class FolderWalk {
public:
    // With line.recursive, replaces each folder among line.files (a link
    // named there is followed) by the regular files of kind `takes` found in
    // it; every other word stays as it is, in its place. Links met in the
    // walk are not followed (said with line.verbose); FIFOs, sockets and
    // devices that the command would take by their names are skipped and
    // never opened, with a message; a folder that cannot be read is an error
    // that does not stop the walk. Without line.recursive nothing changes,
    // and a folder stays a word that the command refuses. `command` names
    // the verb of the summary.
    FolderWalk(CommandLine& line, const std::string& command, FileKind takes);

    // runbatch over the files (`grouped` as there), with what the walk said
    // at its places.
    void run(const std::vector<BatchFile>& files, int jobs, bool progress,
             const std::function<void(std::size_t)>& work, bool grouped = false);

    // The end of a walk: "N files VERB, M failed" (", K folders not read"
    // added when there are such) on standard error, with -v or when anything
    // failed; gives the exit status, `status` or 1 when a folder could not
    // be read. Without -r it says nothing and gives `status`.
    int finish(std::size_t done, std::size_t failed, int status);

private:
    void walkfolder(const std::string& path, bool named);
    void addfile(const std::string& name);
    void note(const std::string& text);
    void saypending();

    std::string command_;
    FileKind takes_;
    bool recursive_;
    bool verbose_;
    std::vector<std::string>* files_;
    std::vector<std::vector<std::string>> before_; // said before the file of the same index
    std::vector<std::string> pending_;             // said before the next file, or after the last
    std::size_t unread_ = 0;                       // folders that could not be read
};
