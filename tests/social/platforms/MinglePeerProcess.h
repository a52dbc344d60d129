#pragma once
// The fake Mingle app as a second program on this test's home: started with
// a record file, ready once it answers "mingle://", stopped when this goes.

#include "platform/foundation/AppHome.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/uikit/URLSchemeExchange.h"
#include "tools/process/ChildProcess.h"
#include "tests/support/MainLoopTest.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace mingletest {

class MinglePeerProcess {
public:
    explicit MinglePeerProcess(std::string program)
        : m_program(std::move(program))
        , m_recordFile((ns::AppHome::makeTemporaryFolder("peer") / "record.jsonl").string())
    {
    }

    // Starts it with these options and waits until it answers.
    bool start(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> arguments = { m_program, "--record", m_recordFile };
        arguments.insert(arguments.end(), options.begin(), options.end());
        ChildProcess::Options childOptions;
        childOptions.outputFile = m_recordFile + ".log";
        m_process = ChildProcess::start(arguments, childOptions);
        return m_process && testsupport::waitFor([] { return ui::URLSchemeExchange::isAnswered("mingle"); }, 20);
    }
    void stop()
    {
        if (m_process)
            m_process->stop();
        m_process.reset();
    }

    // Each hand-over it took, as it recorded it.
    std::vector<ns::Value> record() const
    {
        std::vector<ns::Value> lines;
        std::ifstream in(m_recordFile);
        for (std::string line; std::getline(in, line);)
            if (auto value = ns::JsonSerialization::JSONObjectWithData(line))
                lines.push_back(*value);
        return lines;
    }
    std::string output() const { return m_process ? m_process->output() : std::string(); }

private:
    std::string m_program;
    std::string m_recordFile;
    std::unique_ptr<ChildProcess> m_process;
};

}  // namespace mingletest
