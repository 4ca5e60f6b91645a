/*
 * Forks, runs the function in the child and sends its result back through a pipe. With withStderr,
 * the child's stderr shares that pipe, so its text comes ahead of the result. The parent reads to
 * end of file, reaps the child and gives "signal N" instead of the text when a signal killed it.
 */
#include "support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

namespace OrvaneTest
{

std::string InChildProcess(const std::function<std::string()>& run, bool withStderr)
{
    int out[2];
    if (::pipe(out) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(out[0]);
        if (withStderr)
            ::dup2(out[1], STDERR_FILENO);
        const std::string said = run();
        if (::write(out[1], said.data(), said.size()) < 0)
            ::_exit(2);
        ::_exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : said;
}

} // namespace OrvaneTest
