/*
 * Keeps one observer pointer per thread; nested scopes restore the previous one, so they must end
 * in reverse order.
 */
#include "files/progress.h"

namespace {

thread_local ProgressObserver* current = nullptr;

} // namespace

ProgressObserver* progressobserver()
{
    return current;
}

ScopedProgress::ScopedProgress(ProgressObserver* observer) : previous_(current)
{
    current = observer;
}

ScopedProgress::~ScopedProgress()
{
    current = previous_;
}
