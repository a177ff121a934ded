#pragma once
// A throw-away PostgreSQL server for the services store's tests and load bench, made with
// Debian's server programs (/usr/lib/postgresql/VERSION/bin): initdb in a new folder under
// /tmp, password sign-in only, listening on a free port's Unix socket in that folder and on no
// network address. Stopped and its folder removed when the object goes, and also when the
// program that made it dies first: a small watcher shell holds one end of a pipe and cleans up
// as soon as that end closes, however the program ended.
//
// initdb and postgres refuse to run as root, so under root they run as "nobody", in a folder
// that user owns.
#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qm::testing {

class ThrowawayPostgres {
public:
    ThrowawayPostgres() { Start(); }
    ~ThrowawayPostgres() { Stop(); }
    ThrowawayPostgres(const ThrowawayPostgres&) = delete;
    ThrowawayPostgres& operator=(const ThrowawayPostgres&) = delete;

    // False when the server programs are missing (Problem() says so) or it did not start.
    bool Running() const { return pid_ > 0 && problem_.empty(); }
    // Only a missing package is a reason to skip; any other problem is a failure.
    bool Missing() const { return missing_; }
    const std::string& Problem() const { return problem_; }
    const std::string& Password() const { return password_; }
    const std::filesystem::path& Folder() const { return dir_; }

    // A new, empty database; its libpq URI, password included.
    std::string NewDatabase() {
        const std::string name = "quillmoss_" + std::to_string(++databases_);
        PGconn* conn = PQconnectdb(Uri("postgres").c_str());
        const bool connected = PQstatus(conn) == CONNECTION_OK;
        PGresult* result = connected ? PQexec(conn, ("CREATE DATABASE " + name).c_str()) : nullptr;
        const bool made = result && PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!made) problem_ = std::string("CREATE DATABASE failed: ") + PQerrorMessage(conn);
        PQclear(result);
        PQfinish(conn);
        return made ? Uri(name) : std::string();
    }
    std::string Uri(const std::string& database) const {
        return "postgresql://quillmoss:" + password_ + "@/" + database + "?host=" + dir_.string() +
               "&port=" + std::to_string(port_);
    }

private:
    void Start() {
        glob_t found{};
        if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) != 0) {
            missing_ = true;
            problem_ =
                "PostgreSQL's server programs are not installed (no "
                "/usr/lib/postgresql/*/bin/initdb; Debian package \"postgresql\")";
            globfree(&found);
            return;
        }
        std::vector<std::string> initdbs(found.gl_pathv, found.gl_pathv + found.gl_pathc);
        globfree(&found);
        // The newest version ("15" sorts after "13"; "9.6" is older than all of them).
        std::sort(initdbs.begin(), initdbs.end(), [](const std::string& a, const std::string& b) {
            return std::atof(a.c_str() + 19) < std::atof(b.c_str() + 19);
        });
        const std::filesystem::path bin = std::filesystem::path(initdbs.back()).parent_path();

        if (getuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody) {
                missing_ = true;
                problem_ = "running as root and there is no user \"nobody\" for initdb";
                return;
            }
            uid_ = nobody->pw_uid;
            gid_ = nobody->pw_gid;
        }
        char folder[] = "/tmp/qm-pg-XXXXXX";
        if (!mkdtemp(folder)) return Fail("cannot make a folder in /tmp");
        dir_ = folder;
        if (uid_ && chown(folder, uid_, gid_) != 0) return Fail("cannot give the folder away");
        StartWatcher();

        std::random_device random;
        char hex[33];
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", unsigned(random() & 0xFF));
        password_ = hex;
        const std::string pwfile = (dir_ / "pwfile").string();
        std::ofstream(pwfile) << password_ << "\n";
        if (uid_ && chown(pwfile.c_str(), uid_, gid_) != 0) return Fail("cannot give pwfile away");

        const std::string data = (dir_ / "data").string();
        const pid_t initdb = Spawn(
            {(bin / "initdb").string(), "-D", data, "-U", "quillmoss", "-A", "scram-sha-256",
             "--pwfile", pwfile, "-E", "UTF8", "--locale=C", "--no-sync", "--no-instructions"},
            dir_ / "initdb.log");
        int status = -1;
        if (initdb <= 0 || waitpid(initdb, &status, 0) != initdb || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return Fail("initdb failed:\n" + Read(dir_ / "initdb.log"));

        port_ = FreePort();
        bin_ = bin;
        Restart();
    }

public:
    // Starts the server again on the same folder and port after Halt(): as a database server
    // restarted by its administrator, with every database kept.
    void Restart() {
        // Durability is of no use to a database thrown away after the run.
        pid_ = Spawn(
            {(bin_ / "postgres").string(), "-D", (dir_ / "data").string(), "-k", dir_.string(),
             "-p", std::to_string(port_), "-c", "listen_addresses=", "-c", "fsync=off", "-c",
             "synchronous_commit=off", "-c", "full_page_writes=off", "-c", "max_connections=100"},
            dir_ / "server.log");
        if (pid_ <= 0) return Fail("cannot start postgres");
        const std::string probe = Uri("postgres");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (PQping(probe.c_str()) != PQPING_OK) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return Fail("postgres stopped:\n" + Read(dir_ / "server.log"));
            }
            if (std::chrono::steady_clock::now() > deadline)
                return Fail("postgres did not answer in 20 s:\n" + Read(dir_ / "server.log"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Stops the server (fast shutdown: every session is ended) and keeps its folder.
    void Halt() {
        if (pid_ <= 0) return;
        kill(pid_, SIGINT);
        int status = 0;
        for (int i = 0; i < 250 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = 0;
    }

private:
    void Stop() {
        Halt();
        // Closing the pipe lets the watcher remove the folder; wait until it has.
        if (watcherPipe_ >= 0) close(watcherPipe_);
        watcherPipe_ = -1;
        if (watcher_ > 0) waitpid(watcher_, nullptr, 0);
        watcher_ = 0;
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

    void Fail(const std::string& why) { problem_ = why; }

    // The watcher: waits for end-of-file on its standard input, then stops the postmaster
    // named in postmaster.pid (at once: SIGQUIT) and removes the folder. In a process group of
    // its own, so that a signal sent to the test's group does not take it along.
    void StartWatcher() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        const std::string d = dir_.string();
        const std::string script = "cat >/dev/null; p=$(head -n1 '" + d +
                                   "/data/postmaster.pid' 2>/dev/null); " +
                                   "if [ -n \"$p\" ]; then kill -QUIT \"$p\" 2>/dev/null; i=0; " +
                                   "while kill -0 \"$p\" 2>/dev/null && [ $i -lt 100 ]; do sleep "
                                   "0.05; i=$((i+1)); done; " +
                                   "kill -KILL \"$p\" 2>/dev/null; fi; rm -rf '" + d + "'";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<std::string> args = {"/bin/sh", "-c", script};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&watcher_, "/bin/sh", &actions, &attributes, argv.data(), environ) != 0)
            watcher_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(ends[0]);
        watcherPipe_ = ends[1];
    }

    // Runs a program as the database's user, its output into `log`, in a process group of
    // its own. Between fork and exec only async-signal-safe calls.
    pid_t Spawn(std::vector<std::string> args, const std::filesystem::path& log) {
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string logFile = log.string(), folder = dir_.string();
        const uid_t uid = uid_;
        const gid_t gid = gid_;
        const pid_t pid = fork();
        if (pid != 0) return pid;
        setpgid(0, 0);
        const int out = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0) _exit(126);
        if (uid && (fchown(out, uid, gid) != 0 || setgroups(0, nullptr) != 0 || setgid(gid) != 0 ||
                    setuid(uid) != 0))
            _exit(126);
        if (chdir(folder.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }

    // A port free on 127.0.0.1 now (bound, then closed). The server only names its socket
    // by it, in a folder of its own, and listens on no network address.
    static int FreePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }

    static std::string Read(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path dir_, bin_;
    std::string problem_, password_;
    bool missing_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    pid_t pid_ = 0, watcher_ = 0;
    int watcherPipe_ = -1;
    int port_ = 0;
    int databases_ = 0;
};

}  // namespace qm::testing
