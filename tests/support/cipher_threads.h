// The worker count and tuning of the threaded block transforms, set for a
// test's scope and put back at its end.
#pragma once

#include "files/blockworkers.h"

class CipherThreads {
public:
    CipherThreads(int threads, const DecipherTuning& tuning) : previous_(setdeciphertuning(tuning))
    {
        setcipherthreads(threads);
    }
    ~CipherThreads()
    {
        setcipherthreads(0);
        setdeciphertuning(previous_);
    }
    CipherThreads(const CipherThreads&) = delete;
    CipherThreads& operator=(const CipherThreads&) = delete;

private:
    DecipherTuning previous_;
};
