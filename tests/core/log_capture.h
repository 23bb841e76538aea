/*
 * Hooks an appender onto the root log4cpp category for as long as a Log_Capture lives: the
 * constructor adds it and the destructor removes it. Between the two, each event the appender is
 * given is stored as its priority and message in a vector that the test reads through events().
 */
#pragma once
// Records the events the root category passes on, for tests that check what was logged.
#include <string>
#include <utility>
#include <vector>

#include <log4cpp/AppenderSkeleton.hh>
#include <log4cpp/Category.hh>

class Log_Capture
{
public:
    struct Event
    {
        int priority;
        std::string message;
    };

    // _events is declared before _appender, so the vector already exists when Recorder binds its
    // reference to it.
    Log_Capture() : _appender(new Recorder(_events)) { log4cpp::Category::getRoot().addAppender(_appender); }
    ~Log_Capture() { log4cpp::Category::getRoot().removeAppender(_appender); }
    Log_Capture(const Log_Capture&) = delete;
    Log_Capture& operator=(const Log_Capture&) = delete;

    const std::vector<Event>& events() const { return _events; }

private:
    class Recorder : public log4cpp::AppenderSkeleton
    {
    public:
        explicit Recorder(std::vector<Event>& events) : AppenderSkeleton("capture"), _events(events) {}
        void close() override {}
        bool requiresLayout() const override { return false; }
        void setLayout(log4cpp::Layout*) override {}

    protected:
        void _append(const log4cpp::LoggingEvent& event) override { _events.push_back({event.priority, event.message}); }

    private:
        std::vector<Event>& _events;
    };

    std::vector<Event> _events;
    Recorder* _appender;  // owned by the root category
};
