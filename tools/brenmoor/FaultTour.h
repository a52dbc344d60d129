#pragma once
// The screen tour with the simulator failing under each screen: once a
// screen has drawn its data, the simulator is stopped (every other screen:
// hung instead, but for a screen whose server the settings give no load
// time-out), the screen appears again and has to end its busy overlay
// within the longest load time-out of the settings and say what went
// wrong; its alert is closed as a person would, the simulator comes back on
// the same ports (started again, or resumed), the screen appears once more
// and has to show its data again, with no reopening. Two PNGs per screen
// (failing and back) and an index, faults.txt, of what each showed.

#include "ScreenTour.h"

#include <filesystem>
#include <string>
#include <vector>

class SimulatorProcess;

class FaultTour {
public:
    struct Drill {
        std::string screen;
        bool hung { false };  // else stopped
        std::string message;  // the alert's text; empty when none
        double overlaySeconds { 0 };  // until nothing was busy any more
        bool overlayInTime { true };  // ended within the time-out
        std::string downFile;
        bool back { false };  // the data came again
        double backSeconds { 0 };
        std::string backFile;
        std::string note;

        // screen, simulator, the failure shown, its PNG, the way back, its PNG.
        std::string line() const;
    };

    // `only`: the parts of the tour to walk (ScreenTour::Options::only).
    FaultTour(std::filesystem::path directory, double loadTimeout, SimulatorProcess& simulator,
        std::vector<std::string> only = {});

    // Walks the tour; false (with the error) only when a PNG or an index
    // cannot be written or the simulator does not start again.
    bool run(ns::ErrorOut error = nullptr);
    const std::vector<Drill>& drills() const { return m_drills; }
    const std::vector<ScreenTour::Entry>& entries() const { return m_tour.entries(); }
    // Every overlay ended in time and every screen showed its data again.
    bool passed() const;

    // The longest load time-out of the settings, plus the time the reply
    // takes to reach the screen.
    static double overlayLimit();

    static constexpr const char* kIndexFile = "faults.txt";
    // The load time-out the simulator gives the client for this tour: on
    // loopback every reply takes milliseconds, and a hung simulator then
    // shows its failures soon.
    static constexpr int kRequestTimeout = 3;

private:
    bool drill(const ScreenTour::Entry& entry, const ScreenTour::Ready& ready, ns::ErrorOut error);
    bool writePNG(const std::string& file, ns::ErrorOut error) const;

    std::filesystem::path m_directory;
    double m_loadTimeout;
    SimulatorProcess& m_simulator;
    ScreenTour m_tour;
    std::vector<Drill> m_drills;
};
