#pragma once
// A real limit on the process's address space (ulimit -v), for tests of what happens when
// memory or a new thread's stack cannot be had.

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

/** While it lives, the process may map only extraBytes beyond what it maps now: a new
    thread's stack (8 MiB) no longer fits below a few MiB. Run where nothing else maps at
    the same time (a forked child, or a test whose other threads are idle). */
struct AddressSpaceLimit
{
    explicit AddressSpaceLimit (rlim_t extraBytes)
    {
        long pages = 0;
        if (std::FILE* f = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose (f);
        }
        getrlimit (RLIMIT_AS, &saved);
        rlimit limit = saved;
        limit.rlim_cur = static_cast<rlim_t> (pages) * static_cast<rlim_t> (sysconf (_SC_PAGESIZE)) + extraBytes;
        setrlimit (RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { setrlimit (RLIMIT_AS, &saved); }
    AddressSpaceLimit (const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator= (const AddressSpaceLimit&) = delete;

    rlimit saved {};
};

/** While it lives, new threads get stacks larger than any the C library keeps from ended
    threads for reuse, so that each new thread must map a stack of its own (which an
    AddressSpaceLimit then refuses). */
struct FreshThreadStacks
{
    FreshThreadStacks()
    {
        pthread_getattr_default_np (&saved);
        pthread_attr_t bigger;
        pthread_getattr_default_np (&bigger);
        pthread_attr_setstacksize (&bigger, 64u << 20);
        pthread_setattr_default_np (&bigger);
        pthread_attr_destroy (&bigger);
    }
    ~FreshThreadStacks()
    {
        pthread_setattr_default_np (&saved);
        pthread_attr_destroy (&saved);
    }
    FreshThreadStacks (const FreshThreadStacks&) = delete;
    FreshThreadStacks& operator= (const FreshThreadStacks&) = delete;

    pthread_attr_t saved;
};
