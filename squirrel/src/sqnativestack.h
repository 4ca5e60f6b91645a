// The interpreter and the natives it calls nest on the thread's one native stack, however many VMs
// (coroutines calling coroutines) take part, so a count kept per VM cannot bound it: this looks at
// the stack itself.
#pragma once

// True when the calling thread has too little native stack left for another level of nesting: the
// margin kept free covers the bounded native recursions below a level (the compiler, the regexp
// matcher, the sort) and the signal handlers.
bool sqNativeStackLow();
// The same for the error handler, which may take half of that margin, so that an error met at the limit is
// still reported.
bool sqNativeStackLowForErrorHandler();
