#include "collector/config/SettingsDialogModel.h"

#include "shared/cnst/AtsCnst.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace ats::config {

namespace {

constexpr std::array<int, 3> kPanasonicTdaTypes{6, 54, 64};

} // namespace

bool isPanasonicTdaType(int atsType) {
    return std::find(kPanasonicTdaTypes.begin(), kPanasonicTdaTypes.end(), atsType) !=
           kPanasonicTdaTypes.end();
}

SettingsDialogModel::SettingsDialogModel(CollectorConfig& config, db::Transaction& read,
                                         db::Transaction& write, int runningAtsType)
    : m_config(config), m_read(read), m_write(write), m_runningAtsType(runningAtsType) {}

void SettingsDialogModel::open() {
    m_row = readProgramSettingsRow(m_read);
    m_values = m_config.dialogSettings();

    const formats::ParserSettings& parser = m_config.settings().parser;
    m_dateFields = {parser.DateSeparatorInLog, parser.DateFormatInLog, parser.TimeFormatInLog};
    if (cnst::isValidExchangeType(m_row.ATS_TYPE)) {
        const cnst::ExchangeType& type = cnst::exchangeType(m_row.ATS_TYPE);
        if (m_dateFields.DateSeparatorInLog.empty())
            m_dateFields.DateSeparatorInLog = type.dateSeparator;
        if (m_dateFields.DateFormatInLog.empty())
            m_dateFields.DateFormatInLog = type.dateFormat;
        if (m_dateFields.TimeFormatInLog.empty())
            m_dateFields.TimeFormatInLog = type.timeFormat;
    }
    m_dateFieldsEdited = false;
}

void SettingsDialogModel::editDateFields(const DateFormats& fields) {
    m_dateFields = fields;
    m_dateFieldsEdited = true;
}

void SettingsDialogModel::fillCatalogueDates(int atsType) {
    const cnst::ExchangeType& type = cnst::exchangeType(atsType);
    m_dateFields = {type.dateSeparator, type.dateFormat, type.timeFormat};
}

void SettingsDialogModel::changeType(int atsType) {
    if (!cnst::isValidExchangeType(atsType))
        throw std::invalid_argument("exchange type " + std::to_string(atsType) + " is not in the catalogue");
    m_row.ATS_TYPE = atsType;
    fillCatalogueDates(atsType);
    writeProgramSettingsRow(m_write, m_row);
    if (m_row.ATS_TYPE != m_runningAtsType)
        applyDefault();
}

void SettingsDialogModel::applyDefault() {
    if (cnst::isValidExchangeType(m_row.ATS_TYPE))
        fillCatalogueDates(m_row.ATS_TYPE);
    m_config.resetDateFormats();
    m_dateFieldsEdited = false;
    if (isPanasonicTdaType(m_row.ATS_TYPE)) {
        if (m_values.UserName.empty())
            m_values.UserName = std::string(kPanasonicSmdrUserName);
        if (m_values.Password.empty())
            m_values.Password = m_config.factoryDefaults().telnetPassword;
    }
}

SettingsDialogOutcome SettingsDialogModel::close() {
    SettingsDialogOutcome outcome;
    m_config.applyDialogSettings(m_values);
    if (m_dateFieldsEdited) {
        m_config.writeDateFormats(m_dateFields);
        outcome.dateFormatsWritten = true;
    }
    writeProgramSettingsRow(m_write, m_row);
    outcome.row = readProgramSettingsRow(m_read);
    outcome.exchangeStatusText = exchangeStatusText(outcome.row);
    return outcome;
}

} // namespace ats::config
