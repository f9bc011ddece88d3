// The remote view in headless Chromium: the browser shows the live demo
// screen, and a mouse click on its Start button, sent through the browser's
// DevTools protocol (over a pipe), makes the panel write Pump.Run to the
// simulator.
#include "test_support.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e_support.h"

using namespace e2e;
using std::string;

namespace {

// Chromium with its DevTools protocol on the pipe: messages are JSON texts
// ended by a NUL byte, written to its descriptor 3, read from its 4.
class Browser {
public:
    explicit Browser(const string &profile)
    {
        int toBrowser[2], fromBrowser[2];
        if (pipe(toBrowser) != 0 || pipe(fromBrowser) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toBrowser[0], 3);
            dup2(fromBrowser[1], 4);
            int log = open((profile + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 1);
            dup2(log, 2);
            for (int fd = 5; fd < 1024; fd++) close(fd);
            string dir = "--user-data-dir=" + profile;
            execlp("chromium", "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                   "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--remote-debugging-pipe", "--window-size=640,400", dir.c_str(), "about:blank", nullptr);
            _exit(127);
        }
        close(toBrowser[0]);
        close(fromBrowser[1]);
        out_ = toBrowser[1];
        in_ = fromBrowser[0];
    }
    ~Browser()
    {
        if (pid_ <= 0) return;
        call("Browser.close", "{}");
        for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; i++) usleep(100000);
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(in_);
        close(out_);
    }
    // Sends a command and answers its reply ("" after 20 s without one).
    string call(const string &method, const string &params, const string &session = "")
    {
        int id = ++lastId_;
        string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params +
                         (session.empty() ? "" : ",\"sessionId\":\"" + session + "\"") + "}";
        message.push_back('\0');
        if (write(out_, message.data(), message.size()) != static_cast<ssize_t>(message.size())) return "";
        string marker = "{\"id\":" + std::to_string(id) + ",";
        for (;;) {
            string reply = next(20000);
            if (reply.empty() || reply.compare(0, marker.size(), marker) == 0) return reply;
        }
    }

private:
    string next(int ms)
    {
        for (;;) {
            size_t end = buffer_.find('\0');
            if (end != string::npos) {
                string message = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return message;
            }
            pollfd p{in_, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) return "";
            char chunk[65536];
            ssize_t n = read(in_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int lastId_ = 0;
    string buffer_;
};

// The text of a string field of a JSON message.
string field(const string &json, const string &name)
{
    string key = "\"" + name + "\":\"";
    size_t at = json.find(key);
    if (at == string::npos) return "";
    at += key.size();
    return json.substr(at, json.find('"', at) - at);
}

double number(const string &json)
{
    size_t at = json.find("\"value\":");
    return at == string::npos ? -1 : std::stod(json.substr(at + 8));
}

string decodeBase64(const string &text)
{
    string out;
    unsigned bits = 0;
    int held = 0;
    for (char c : text) {
        const char *table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char *p = std::strchr(table, c);
        if (!p || !c) continue;
        bits = (bits << 6) | static_cast<unsigned>(p - table);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    return out;
}

class BrowserE2E : public TempDirTest {};

} // namespace

TEST_F(BrowserE2E, RemoteViewShowsTheDemoAndAClickPressesStart)
{
    ASSERT_EQ(std::system("command -v chromium >/dev/null 2>&1"), 0)
        << "chromium is missing: scripts/install-deps.sh installs it";
    string root = path("root");
    copyDemo(root, 200);
    writeFile(path("values.txt"), "Pump.Fault=0\nPump.Run=0\n");
    Target target(path("t"), root, path("values.txt"));
    ASSERT_TRUE(target.ok());
    PanelSetup setup;
    setup.startPage = target.url("start.html");
    setup.httpdPort = freeLoopbackPort();
    setup.events = "wait 180000\nclose\n";
    setup.remoteView = 2;
    std::filesystem::create_directories(path("a"));
    writeFile(path("a/pterm-httpd.auth"), "engineer:Pa55word\n");
    Panel panel(path("a"), setup);
    ASSERT_TRUE(panel.waitForScreen([](const Image &img) { return img.at(300, 5) == kHeader; }, 20000));

    Browser browser(path("profile"));
    string created = browser.call("Target.createTarget", "{\"url\":\"about:blank\"}");
    string targetId = field(created, "targetId");
    ASSERT_FALSE(targetId.empty()) << created << readFile(path("profile.out"));
    string session = field(
        browser.call("Target.attachToTarget", "{\"targetId\":\"" + targetId + "\",\"flatten\":true}"), "sessionId");
    ASSERT_FALSE(session.empty());
    // the operator's login (engineer:Pa55word) goes with every request of the view
    browser.call("Network.enable", "{}", session);
    browser.call("Network.setExtraHTTPHeaders", "{\"headers\":{\"Authorization\":\"Basic ZW5naW5lZXI6UGE1NXdvcmQ=\"}}",
                 session);
    browser.call("Page.navigate", "{\"url\":\"http://127.0.0.1:" + std::to_string(setup.httpdPort) + "/_panel/\"}",
                 session);
    auto evaluate = [&](const string &expression) {
        return number(browser.call("Runtime.evaluate", "{\"expression\":\"" + expression + "\"}", session));
    };
    ASSERT_TRUE(waitUntil([&] { return evaluate("document.getElementById('screen').naturalWidth") == 480; }, 20000));

    string shot = browser.call("Page.captureScreenshot", "{\"format\":\"png\"}", session);
    writeFile(path("browser.png"), decodeBase64(field(shot, "data")));
    Image img = readPng(path("browser.png"));
    ASSERT_GT(img.width, 0) << shot.substr(0, 200);
    double left = evaluate("document.getElementById('screen').getBoundingClientRect().left");
    double top = evaluate("document.getElementById('screen').getBoundingClientRect().top");
    ASSERT_GE(left, 0);
    // the panel's title bar, where the browser put the image
    EXPECT_EQ(img.at(static_cast<int>(left) + 5, static_cast<int>(top) + 5), kHeader);

    // Start lies at (185, 237) of the panel's screen
    string at = "\"x\":" + std::to_string(left + 185) + ",\"y\":" + std::to_string(top + 237);
    browser.call("Input.dispatchMouseEvent",
                 "{\"type\":\"mousePressed\"," + at + ",\"button\":\"left\",\"clickCount\":1}", session);
    browser.call("Input.dispatchMouseEvent",
                 "{\"type\":\"mouseReleased\"," + at + ",\"button\":\"left\",\"clickCount\":1}", session);
    EXPECT_TRUE(waitUntil([&] { return target.requests().find("writeVal.exe?Pump.Run+1") != string::npos; }, 10000))
        << target.requests().substr(0, 2000) << panel.output() << readFile(path("profile.out"));
}
