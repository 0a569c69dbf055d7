/*
 * Implements the legend card's logging setters, its tag list and the default binding of
 * listCategory to category.
 */
#include "rizodideduzozivdata.h"

#include "logging.h"

RizoDideduzOzivData::RizoDideduzOzivData(QObject *parent) : QObject(parent)
{
    SPDLOG_INFO("Create pattern card data");
    // A binding, not a copy: category "red" gives listCategory "red", and a later category "green"
    // gives "green", until setListCategory replaces it.
    m_listCategory.setBinding([this] { return m_category.value(); });
}

RizoDideduzOzivData::~RizoDideduzOzivData()
{
    SPDLOG_INFO("Delete pattern card data");
}

void RizoDideduzOzivData::setTags(const QStringList &tags)
{
    m_tags = tags;
    emit tagsChanged();
}

void RizoDideduzOzivData::setDescription(const QString &description)
{
    SPDLOG_INFO("Set descrition {}", description);
    m_description.setValue(description);
}

void RizoDideduzOzivData::setMeaning(const QString &meaning)
{
    SPDLOG_INFO("Set meaning {}", meaning);
    m_meaning.setValue(meaning);
}

void RizoDideduzOzivData::addTag(const QString &tag)
{
    if (m_tags.contains(tag))
        return;
    m_tags.append(tag);
    emit tagsChanged();
}
