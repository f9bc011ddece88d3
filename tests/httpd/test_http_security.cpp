// Attacks on the embedded server from the plant network, each answered as it
// must be: the panel's own files in every page-directory situation, links out
// of the page directory, requests of foreign pages, the remote view's levels,
// echoes that would run as pages, reads that fill the value store, value
// files that overwrite others, and password guessing.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/value_store.h"
#include "http_fixture.h"
#include "httpd/credentials.h"
#include "httpd/remote_view.h"
#include "runtime/ramdisk.h"
#include "runtime/settings.h"
#include "runtime/str_util.h"

using std::string;
namespace fs = std::filesystem;

namespace {

const string kGood = "Authorization: Basic ZW5naW5lZXI6UGE1NXdvcmQ=\r\n"; // engineer:Pa55word
const string kBad = "Authorization: Basic ZW5naW5lZXI6Z3Vlc3M=\r\n";      // engineer:guess
const string kInput = "Content-Type: " RV_INPUT_TYPE "\r\n";

class HttpSecurity : public HttpTest {
protected:
    void SetUp() override
    {
        HttpTest::SetUp();
        // the state directory (the test directory: AppPath and the working directory)
        writeFile(path(AUTH_FILE_NAME), "engineer:Pa55word\n");
        writeFile(path("pterm.xml"), "<pterm><vpi_pass>PORTALSECRET</vpi_pass></pterm>");
        writeFile(path("pterm.log"), "LOGSECRET");
        writeFile(path("ptermsCo.xml"), "COSECRET");
        writeFile(path("net.cfg"), "NETSECRET");
        writeFile(path("trendlog.csv"), "TRENDSECRET");
        writeFile(path("start.html"), "STATESTART");
        safe_strncpy(pterm.config_file, "net.cfg", sizeof pterm.config_file);
    }
    // 200 with the text, or the status line.
    string fetch(const string &target)
    {
        string answer = get(target);
        return statusLine(answer) == "HTTP/1.0 200 OK" ? body(answer) : statusLine(answer);
    }
    string request(const string &text) { return HttpTest::request(text); }
    string withHeaders(const string &method, const string &target, const string &headers, const string &body = "")
    {
        return HttpTest::request(method + " " + target + " HTTP/1.1\r\n" + headers +
                                 "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    static string header(const string &answer, const string &name)
    {
        size_t at = answer.find("\r\n" + name + ": ");
        if (at == string::npos || at > answer.find("\r\n\r\n")) return "<none>";
        at += name.size() + 4;
        return answer.substr(at, answer.find("\r\n", at) - at);
    }
};

const char *const kSecrets[] = {"Pa55word", "PORTALSECRET", "LOGSECRET", "COSECRET", "NETSECRET", "TRENDSECRET"};

// Every way of naming the panel's own files.
const char *const kPanelFileForms[] = {
    "/pterm-httpd.auth",
    "/./pterm-httpd.auth",
    "/%2e/pterm-httpd.auth",
    "/%2E/PTERM-HTTPD.AUTH",
    "//pterm-httpd.auth",
    "/pterm-httpd.%61uth",
    "/pterm.xml",
    "/Pterm.XML",
    "/.//pterm.xml",
    "/pterm.log",
    "/ptermsCo.xml",
    "/PTERMSCO.XML",
    "/net.cfg",
    "/trendlog.csv",
    "/www/../pterm.xml",
    "/www/%2e%2e/pterm.log",
    "/cgi-bin/a.htm/pterm.xml",
    "/cgi-bin/a.htm/pterm-httpd.auth",
    "/cgi-bin/x.html?/pterm.log",
};

} // namespace

TEST_F(HttpSecurity, ThePanelsOwnFilesAreNeverServed)
{
    struct Situation {
        const char *what;
        string base;
    };
    const std::vector<Situation> situations = {
        {"no page directory (the start page at the server's root)", ""},
        {"the page directory is the state directory", dir_ + "/"},
        {"the page directory is the state directory, relative", "./"},
        {"the page directory is the state directory, by another path", dir_ + "/www/../"},
        {"a page directory of its own", "www/"},
        {"a page directory above the state directory", fs::path(dir_).parent_path().string() + "/"},
    };
    fs::create_directories(path("www"));
    writeFile(path("www/start.html"), "PAGESTART");
    for (const Situation &s : situations) {
        SCOPED_TRACE(s.what);
        setDocumentBase(s.base);
        for (const char *form : kPanelFileForms) {
            string answer = get(form);
            EXPECT_EQ(statusLine(answer).substr(0, 13), "HTTP/1.0 404 ") << form;
            for (const char *secret : kSecrets) EXPECT_EQ(answer.find(secret), string::npos) << form;
        }
        // the state directory's other files are not served either
        EXPECT_EQ(get("/start.html").find("STATESTART"), string::npos);
        EXPECT_EQ(get("/" + fs::path(dir_).filename().string() + "/start.html").find("STATESTART"), string::npos);
    }
    setDocumentBase("www/");
    EXPECT_EQ(fetch("/"), "PAGESTART");
    // the RAM disk is served in every situation, but no panel file name in it
    EXPECT_EQ(body(post("/notes.txt", "NOTES")), "Done.");
    EXPECT_EQ(body(post("/pterm.xml", "<pterm/>")), "Done.");
    for (const string base : {"", "./", "www/"}) {
        setDocumentBase(base);
        EXPECT_EQ(fetch("/notes.txt"), "NOTES") << base;
        EXPECT_EQ(fetch("/pterm.xml"), "HTTP/1.0 404 Not Found") << base;
    }
}

TEST_F(HttpSecurity, NoLinkLeadsOutOfThePageDirectory)
{
    setDocumentBase("www/");
    fs::create_directories(path("www/sub"));
    fs::create_directories(path("other"));
    writeFile(path("www/sub/page.txt"), "PAGE");
    writeFile(path("other/outside.txt"), "OUTSIDE");
    fs::create_symlink("../pterm-httpd.auth", path("www/plain.txt"));
    fs::create_symlink("../other/outside.txt", path("www/out.txt"));
    fs::create_symlink("..", path("www/up"));
    fs::create_symlink("/etc", path("www/etc"));
    fs::create_symlink("sub/page.txt", path("www/inside.txt"));
    fs::create_hard_link(path("pterm-httpd.auth"), path("www/copy.txt"));
    fs::create_hard_link(path("pterm.xml"), path("www/settings.txt"));
    for (const char *target : {"/plain.txt", "/out.txt", "/up/pterm-httpd.auth", "/up/other/outside.txt", "/etc/passwd",
                               "/copy.txt", "/settings.txt", "/up/start.html", "/sub"}) {
        string answer = get(target);
        EXPECT_EQ(statusLine(answer), "HTTP/1.0 404 Not Found") << target;
        EXPECT_EQ(answer.find("OUTSIDE"), string::npos) << target;
        EXPECT_EQ(answer.find("root:"), string::npos) << target;
        for (const char *secret : kSecrets) EXPECT_EQ(answer.find(secret), string::npos) << target;
    }
    EXPECT_EQ(fetch("/inside.txt"), "PAGE") << "a link that stays inside is followed";
    EXPECT_EQ(fetch("/sub//./page.txt"), "PAGE");
}

TEST_F(HttpSecurity, RequestsOfForeignPagesChangeNothing)
{
    get("/cgi-bin/readVal.exe?Pump.Run");
    struct Case {
        string headers;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"Host: panel:8080\r\n", true}, // programs and other panels send neither
        {"Host: panel:8080\r\nOrigin: http://panel:8080\r\n", true},
        {"Host: PANEL:8080\r\nReferer: http://panel:8080/_panel/\r\n", true},
        {"Host: panel\r\nOrigin: http://panel:80\r\n", true},
        {"Host: panel.example\r\nOrigin: https://panel.example\r\n", true}, // behind a TLS proxy
        {"Host: panel:8080\r\nOrigin: http://evil.example\r\n", false},
        {"Host: panel:8080\r\nOrigin: null\r\n", false},
        {"Host: panel:8080\r\nOrigin:\r\n", false},
        {"Host: panel:8080\r\nOrigin: http://panel:8081\r\n", false},
        {"Host: panel:8080\r\nOrigin: http://panel:8080.evil.example\r\n", false},
        {"Host: panel:8080\r\nReferer: http://evil.example/panel:8080/\r\n", false},
        {"Host: panel:8080\r\nReferer: http://panel:8080@evil.example/\r\n", false},
        {"Origin: http://panel:8080\r\n", false}, // no Host to compare with
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.headers);
        string value = std::to_string(++n);
        const char *expected = c.allowed ? "HTTP/1.0 200 OK" : "HTTP/1.0 403 Forbidden";
        EXPECT_EQ(statusLine(withHeaders("GET", "/cgi-bin/writeVal.exe?Pump.Run+" + value, c.headers)), expected);
        EXPECT_EQ(body(get("/cgi-bin/readVal.exe?Pump.Run")), c.allowed ? value : std::to_string(n - 1));
        if (!c.allowed) get("/cgi-bin/writeVal.exe?Pump.Run+" + value);
        EXPECT_EQ(statusLine(withHeaders("POST", "/up" + value + ".txt", c.headers, "x")), expected);
        EXPECT_EQ(RA_fileExists(("up" + value + ".txt").c_str()), c.allowed ? 1 : 0);
        EXPECT_EQ(statusLine(withHeaders("POST", "/cgi-bin/form.htm", c.headers, "Pump.Run=9")),
                  c.allowed ? "HTTP/1.0 404 Not Found" : expected); // no template: written, then 404
        EXPECT_EQ(statusLine(withHeaders("GET", "/cgi-bin/page.htm?Pump.Run=9", c.headers)),
                  c.allowed ? "HTTP/1.0 404 Not Found" : expected);
        EXPECT_EQ(statusLine(withHeaders("GET", "/cgi-bin/OrderValues.exe?o" + value + "+dummy+1+A", c.headers)),
                  expected);
        EXPECT_EQ(statusLine(withHeaders("GET", "/cgi-bin/DeleteFile.exe?up" + value + ".txt", c.headers)),
                  c.allowed ? "HTTP/1.0 200 OK" : expected);
        if (c.allowed) get("/cgi-bin/writeVal.exe?Pump.Run+" + value);
    }
    // the Origin line arrives after the request line
    firstPart = 48; // the request line alone
    EXPECT_EQ(statusLine(withHeaders("GET", "/cgi-bin/writeVal.exe?Pump.Run+77", "Host: p\r\nOrigin: http://e\r\n")),
              "HTTP/1.0 403 Forbidden");
    firstPart = 0;
    EXPECT_NE(body(get("/cgi-bin/readVal.exe?Pump.Run")), "77");
    // reads stay open to foreign pages: what they get cannot run (below)
    EXPECT_EQ(statusLine(withHeaders("GET", "/cgi-bin/readVal.exe?Pump.Run", "Host: p\r\nOrigin: null\r\n")),
              "HTTP/1.0 200 OK");
}

TEST_F(HttpSecurity, EchoesAndClientFilesAreShownNeverRun)
{
    const string script = "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\"><n>T</n>"
                          "<script>alert(document.cookie)</script></body>";
    string ilr = withHeaders("POST", "/cgi-bin/ILRReadValues.exe",
                             "Host: panel\r\nOrigin: http://evil.example\r\nContent-Type: text/plain\r\n", script);
    EXPECT_EQ(statusLine(ilr), "HTTP/1.0 200 OK");
    EXPECT_EQ(header(ilr, "Content-Type"), "text/xml");
    EXPECT_EQ(header(ilr, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(header(ilr, "Content-Security-Policy"), "sandbox");
    EXPECT_EQ(body(ilr), "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\"><n>T</n><v>0</v>"
                         "<script>alert(document.cookie)</script></body>")
        << "the echo itself stays as the data-server interface defines it";

    EXPECT_EQ(body(get("/cgi-bin/OrderValues.exe?<script>alert(1)</script>+dummy+1+<img>")), "Done.");
    EXPECT_EQ(body(post("/value.htm", "<script>alert(2)</script>")), "Done.");
    for (const char *target : {"/<script>alert(1)</script>.req", "/value.htm"}) {
        string answer = get(target);
        EXPECT_EQ(statusLine(answer), "HTTP/1.0 200 OK") << target;
        EXPECT_EQ(header(answer, "X-Content-Type-Options"), "nosniff") << target;
        EXPECT_EQ(header(answer, "Content-Security-Policy"), "sandbox") << target;
    }
    EXPECT_EQ(header(post("/cgi-bin/value.htm", ""), "Content-Security-Policy"), "sandbox")
        << "a template a client put";
    setDocumentBase("www/");
    writeFile(path("www/page.htm"), "<p>page</p>");
    EXPECT_EQ(header(get("/page.htm"), "Content-Security-Policy"), "<none>") << "the project's own pages run";
}

TEST_F(HttpSecurity, RemoteViewIsOffUntilSwitchedOnAndInputNeedsAnAccount)
{
    const string press = "x=20&y=30&down=1";
    struct Case {
        int level;
        bool credentialsFile;
        string headers;
        string expected; // status line of a press; of the screen in parentheses
        string screen;
    };
    const std::vector<Case> cases = {
        {0, false, kInput, "HTTP/1.0 404 Not Found", "HTTP/1.0 404 Not Found"},
        {0, true, kInput + kGood, "HTTP/1.0 404 Not Found", "HTTP/1.0 404 Not Found"},
        {1, false, kInput, "HTTP/1.0 404 Not Found", "HTTP/1.0 200 OK"},
        {2, false, kInput, "HTTP/1.0 403 Forbidden", "HTTP/1.0 200 OK"},
        {2, true, kInput, "HTTP/1.0 401 Unauthorized", "HTTP/1.0 401 Unauthorized"},
        {2, true, kInput + kBad, "HTTP/1.0 401 Unauthorized", "HTTP/1.0 401 Unauthorized"},
        {2, true, "Content-Type: text/plain\r\n" + kGood, "HTTP/1.0 415 Unsupported Media Type", ""},
        {2, true, "Content-Type: application/x-www-form-urlencoded\r\n" + kGood, "HTTP/1.0 415 Unsupported Media Type",
         ""},
        {2, true, "Content-Type: multipart/form-data; boundary=x\r\n" + kGood, "HTTP/1.0 415 Unsupported Media Type",
         ""},
        {2, true, kGood, "HTTP/1.0 415 Unsupported Media Type", ""},
        {2, true, "Host: panel\r\nOrigin: http://evil.example\r\n" + kInput + kGood, "HTTP/1.0 403 Forbidden", ""},
        {2, true, "Host: panel\r\nOrigin: null\r\n" + kInput + kGood, "HTTP/1.0 403 Forbidden", ""},
        {2, true, "Host: panel\r\nReferer: http://evil.example/x\r\n" + kInput + kGood, "HTTP/1.0 403 Forbidden", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("remote_view " + std::to_string(c.level) + (c.credentialsFile ? " with " : " without ") +
                     "credentials, " + c.headers);
        pterm.remote_view = c.level;
        if (c.credentialsFile) AUTH_load();
        else AUTH_reset();
        EXPECT_EQ(statusLine(withHeaders("POST", "/_panel/press", c.headers, press)), c.expected);
        EXPECT_EQ(statusLine(withHeaders("POST", "/_panel/key", c.headers, "key=Enter&down=1")), c.expected);
        if (c.screen.empty()) continue;
        EXPECT_EQ(statusLine(withHeaders("GET", "/_panel/", c.headers)), c.screen);
        string frame = statusLine(withHeaders("GET", "/_panel/frame.png", c.headers));
        EXPECT_EQ(frame == c.screen || (c.screen == "HTTP/1.0 200 OK" && frame.find(" 503 ") != string::npos), true)
            << frame;
    }
    pterm.remote_view = RV_INPUT;
    AUTH_load();
    string accepted =
        statusLine(withHeaders("POST", "/_panel/press", "Host: p\r\nOrigin: http://p\r\n" + kInput + kGood, press));
    EXPECT_TRUE(accepted == "HTTP/1.0 200 OK" || accepted == "HTTP/1.0 503 Service Unavailable") << accepted;
    EXPECT_NE(body(withHeaders("GET", "/_panel/", kGood)).find("'Content-Type': '" RV_INPUT_TYPE "'"), string::npos)
        << "the view's own page sends what the input needs";
}

TEST_F(HttpSecurity, ReadsOfOneClientNeverFillTheStoreForOthers)
{
    clientAddress = "10.0.0.66";
    get("/cgi-bin/readVal.exe?Mine");
    get("/cgi-bin/writeVal.exe?Mine+42"); // a written name stays
    clientAddress = "10.0.0.5";
    get("/cgi-bin/readVal.exe?Theirs");
    clientAddress = "10.0.0.66";
    for (int i = 0; i < 3000; i++) get("/cgi-bin/readVal.exe?Flood" + std::to_string(i));
    // another client's new names, read and then written, still work
    clientAddress = "10.0.0.5";
    EXPECT_EQ(body(get("/cgi-bin/writeVal.exe?Theirs+7")), "7") << "its name was not pushed out";
    for (int i = 0; i < 50; i++) {
        string name = "Real" + std::to_string(i);
        EXPECT_EQ(body(get("/cgi-bin/readVal.exe?" + name)), "0") << name;
        EXPECT_EQ(body(get("/cgi-bin/writeVal.exe?" + name + "+1")), "1") << name;
    }
    EXPECT_EQ(body(get("/cgi-bin/readVal.exe?Mine")), "42");
    char value[DS_VALUE_SIZE];
    EXPECT_EQ(DS_readVal("PanelPoint", value, nullptr), 1) << "the panel's own names too";

    // many clients together fill it: then their oldest read-only names make room
    for (int client = 0; client < 20; client++) {
        clientAddress = "10.0.1." + std::to_string(client);
        for (int i = 0; i < 300; i++) get("/cgi-bin/readVal.exe?C" + std::to_string(client) + "_" + std::to_string(i));
    }
    clientAddress = "10.0.0.5";
    EXPECT_EQ(body(get("/cgi-bin/readVal.exe?Late")), "0");
    EXPECT_EQ(body(get("/cgi-bin/writeVal.exe?Late+3")), "3");
    EXPECT_EQ(body(get("/cgi-bin/readVal.exe?Real49")), "1");
}

TEST_F(HttpSecurity, ValueFilesNeverOverwriteOrDeleteOtherFiles)
{
    EXPECT_EQ(body(get("/cgi-bin/OrderValues.exe?plant+dummy+1000+Temp1")), "Done.");
    EXPECT_EQ(body(post("/plant.csv", "OPERATOR DATA")), "Done.");
    EXPECT_EQ(body(post("/plant", "MORE DATA")), "Done.");
    for (const char *file : {"plant.csv", "plant", "plant.req", "ILRReadValues.tmp"}) {
        string before = fetch(string("/") + file);
        EXPECT_EQ(body(get(string("/cgi-bin/ReadFile.exe?") + file)), "Syntax Error.\r\n") << file;
        EXPECT_EQ(fetch(string("/") + file), before) << file;
    }
    EXPECT_EQ(body(get("/cgi-bin/ReadFile.exe?plant.txt")), "Temp1=0\n") << "a file of its own still works";
    EXPECT_EQ(RA_fileExists("plant.txt"), 0);
    EXPECT_EQ(body(get("/cgi-bin/ReadFile.exe?plant.txt")), "Temp1=0\n");
}

TEST_F(HttpSecurity, PasswordGuessesAreThrottledPerClient)
{
    ASSERT_EQ(AUTH_load(), 1);
    get("/cgi-bin/readVal.exe?Pump.Run");
    clientAddress = "10.0.0.66";
    auto write = [&](const string &credentials) {
        return statusLine(request("GET /cgi-bin/writeVal.exe?Pump.Run+1 HTTP/1.1\r\n" + credentials + "\r\n"));
    };
    for (int i = 0; i < 5; i++) EXPECT_EQ(write(kBad), "HTTP/1.0 401 Unauthorized") << i;
    auto start = std::chrono::steady_clock::now();
    int refusedAtOnce = 0;
    for (int i = 0; i < 500; i++) refusedAtOnce += write(kBad) == "HTTP/1.0 429 Too Many Requests";
    EXPECT_EQ(refusedAtOnce, 500) << "no more guesses while the client waits";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "nothing is held";
    EXPECT_EQ(write(kGood), "HTTP/1.0 429 Too Many Requests") << "not even the right one is tried";
    string answer = request("GET /cgi-bin/writeVal.exe?Pump.Run+1 HTTP/1.1\r\n" + kBad + "\r\n");
    EXPECT_EQ(header(answer, "Retry-After"), "1");
    clientAddress = "10.0.0.5";
    EXPECT_EQ(write(kGood), "HTTP/1.0 200 OK") << "other clients are not held up";

    clientAddress = "10.0.0.66";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(write(kBad), "HTTP/1.0 401 Unauthorized");
    answer = request("GET /cgi-bin/writeVal.exe?Pump.Run+1 HTTP/1.1\r\n" + kGood + "\r\n");
    EXPECT_EQ(header(answer, "Retry-After"), "2") << "each failure after the fifth doubles the wait";
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(write(kGood), "HTTP/1.0 200 OK") << "the right one at once after the wait";
    for (int i = 0; i < 4; i++) EXPECT_EQ(write(kBad), "HTTP/1.0 401 Unauthorized") << "a new count " << i;

    string log = readFile(path("pterm.log"));
    size_t first = log.find("wrong credentials from \"10.0.0.66\"");
    EXPECT_NE(first, string::npos);
    EXPECT_EQ(log.find("wrong credentials", first + 1), string::npos) << "one line per burst";
    EXPECT_EQ(log.find("Pa55word"), string::npos);
    EXPECT_EQ(log.find("guess"), string::npos);
}
