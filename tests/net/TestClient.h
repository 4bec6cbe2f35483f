#pragma once
// A blocking TCP client for the server's tests, on either system: connects to
// 127.0.0.1, sends, and reads what the server has sent so far.
#include <string>

class TestClient {
  public:
    explicit TestClient(int port);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool connected() const { return connected_; }
    void send(const std::string& bytes);
    // Everything that arrives within the wait (milliseconds, 0: only what is there).
    std::string receive(int waitMs = 0);
    // True once the server has closed the connection (a read gave 0 or failed).
    bool closedByServer(int waitMs = 0);
    // Closes the sending half (the server reads 0 after the data).
    void shutdownSend();
    // Ends the connection with a reset instead of an orderly close.
    void reset();

  private:
    long long socket_;
    bool connected_ = false;
    bool gone_ = false;
};
