// The foundation library's own start-up and shutdown: they run before every
// other library's and after every other library's.
#pragma once

namespace tov {

// Once per process (later calls do nothing): the memory manager, the
// interned-string table, the system information record, the square-root
// table, the precise timer started at 0 and the default assert handler.
void InitFoundation();
// Only after InitFoundation, once: releases the same in reverse order, ending
// with the memory manager, after which releases through tov::Free are ignored.
void ShutdownFoundation();

}  // namespace tov
