// The second half of a converting download: ffmpeg on the temporary file,
// its progress lines read into the job's progress and size.
#include "downloads/DownloadJob.h"

#include "downloads/ConvertCommand.h"
#include "downloads/ConvertParser.h"
#include "downloads/ConverterProcess.h"
#include "log/Log.h"
#include "tabs/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

// Called with the temporary file closed, complete and checked.
void DownloadJob::startConversion()
{
    // Progress is set to the 50 that ends the download half before conversionStarted, so the turn
    // to converting shows even if the converter never reports.
    VT_LOG << "start process to convert";
    emit progressChanged(50);
    emit conversionStarted();

    const QString program = ConvertCommand::program(QDir::currentPath());
    const QStringList arguments = ConvertCommand::arguments(m_tempPath, m_targetPath, m_quality, m_tags);
    VT_LOG << "Convert line" << program << " " << arguments.join(QLatin1Char(' '));

    // Cleared so that a failure reason never quotes a line from an earlier run's converter.
    m_lastOutputLine.clear();
    m_pProcess = new ConverterProcess(this);
    // ffmpeg writes its progress and error lines to stderr; merged, they arrive through
    // readyReadStandardOutput, the only output signal connected.
    m_pProcess->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_pProcess, &QProcess::readyReadStandardOutput, this, &DownloadJob::readOutputProcess);
    connect(m_pProcess, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &DownloadJob::onProcessFinished);
    connect(m_pProcess, &QProcess::errorOccurred, this, &DownloadJob::onProcessError);
    // The converter is given no input; a start that fails comes back through onProcessError, a
    // run's end through onProcessFinished.
    m_pProcess->start(program, arguments, QIODevice::ReadOnly);
}

void DownloadJob::readOutputProcess()
{
    // m_pTimer starts with the first output and runs until onProcessFinished, onProcessError or
    // stopProcess stops it.
    if (!m_pTimer->isActive())
        m_pTimer->start();
    if (!m_pProcess)
        return;
    const QString output = QString::fromLatin1(m_pProcess->readAll());
    if (output.isEmpty())
        return;
    // The converter's last words explain a failed exit; its closing
    // "Conversion failed!" says nothing more than the exit code.
    const QStringList lines = output.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    // Lines are walked from the end of the chunk: "Error opening output", "Conversion failed!"
    // keeps "Error opening output" as m_lastOutputLine.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = line->trimmed();
        if (!text.isEmpty() && text != QLatin1String("Conversion failed!")) {
            m_lastOutputLine = text;
            break;
        }
    }
    // The duration is read once per run; onProcessFinished resets it to 0 for the next.
    if (m_duration == 0)
        m_duration = ConvertParser::getDurationFromOutput(output);
    m_convertedTime = ConvertParser::getTimeConvertProgressFormOutput(output);
    if (ConvertParser::hasFinalSize(output)) {
        const QString size = Utils::formatSize(ConvertParser::getSizeConvertingFile(output));
        VT_LOG << "Converting size :" << size;
        emit sizeChanged(size);
    }
    const int progress = ConvertParser::conversionProgress(m_convertedTime, m_duration);
    // A negative result is not emitted, so the last percentage shown stays.
    if (progress >= 0)
        emit progressChanged(progress);
}

void DownloadJob::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    VT_SCOPE("DownloadJob::onProcessFinished");
    // A finished signal from a process the job has already dropped is ignored.
    if (!m_pProcess || sender() != m_pProcess)
        return;
    // The output left at the end is read first, so the last line and size are known for the reason
    // below.
    readOutputProcess();
    m_pTimer->stop();
    m_duration = 0;
    m_convertedTime = 0;
    // Deleted later, not at once, because this slot runs inside the process's own signal.
    m_pProcess->disconnect(this);
    m_pProcess->deleteLater();
    m_pProcess = nullptr;

    // A crash has no meaningful exit code, so it is reported before the code is looked at.
    if (exitStatus == QProcess::CrashExit) {
        VT_LOG << "Proccess was crashed";
        failConversion(tr("the converter crashed"));
        return;
    }
    const QFileInfo output(m_targetPath);
    // Exit code 1 with last line "Invalid argument" gives "the converter ended with exit code 1
    // (Invalid argument)", the line cut to 200 characters.
    if (exitCode != 0) {
        QString reason = tr("the converter ended with exit code %1").arg(exitCode);
        if (!m_lastOutputLine.isEmpty())
            reason += QStringLiteral(" (%1)").arg(m_lastOutputLine.left(200));
        failConversion(reason);
        return;
    }
    if (!output.exists() || output.size() == 0) {
        failConversion(tr("the converter wrote no file"));
        return;
    }
    // The converter's own size report is missing for some outputs; the file is not.
    emit sizeChanged(Utils::formatSize(output.size()));
    VT_LOG << " finish converting task and show tooltip";
    emit progressChanged(100);
    complete();
}

void DownloadJob::onProcessError(QProcess::ProcessError error)
{
    // Only FailedToStart is handled, since then no finished() follows; a crashed process also ends
    // in onProcessFinished.
    if (!m_pProcess || sender() != m_pProcess || error != QProcess::FailedToStart)
        return;
    const QString message = m_pProcess->errorString();
    const QString program = m_pProcess->program();
    VT_LOG << "Converter can not be started: " << message;
    m_pTimer->stop();
    m_pProcess->disconnect(this);
    m_pProcess->deleteLater();
    m_pProcess = nullptr;
    failConversion(tr("the converter %1 can not be started (%2)").arg(program, message));
}

void DownloadJob::failConversion(const QString &strReason)
{
    VT_LOG << "Conversion failed: " << strReason;
    // The destination then holds nothing of a failed conversion.
    if (!m_targetPath.isEmpty())
        QFile::remove(m_targetPath);
    fail(tr("Conversion failed: %1").arg(strReason));
}

void DownloadJob::stopProcess()
{
    // m_pProcess must be set; it is cleared and disconnected first so that the kill reaches no
    // slot of this job.
    QProcess *process = m_pProcess;
    m_pProcess = nullptr;
    m_pTimer->stop();
    process->disconnect(this);
    process->kill();
    process->waitForFinished(3000);
    delete process;
    // A half-written output is of no use; the next run writes it again.
    if (!m_targetPath.isEmpty())
        QFile::remove(m_targetPath);
}
