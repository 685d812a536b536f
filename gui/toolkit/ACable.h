// Jacks: inputs (parameters holding the connected output's identifier, -1
// for the normalled source, -2 for a dummy plug), outputs (carrying their
// identifier) and inputs with a built-in amount control. A press on an audio
// jack starts a cable drag through the connection manager; the right button
// or shift opens the jack's connection menu.
#pragma once

#include "AComponent.h"
#include "APopups.h"
#include "ParameterBinding.h"

#include <string>

class CableConnectionManager;

enum CableKind
{
    kCableAudio = 1,
    kCableTrigger = 2,
    kCableSync = 4,
};

/// Jack values besides output identifiers.
inline constexpr int kCableNotConnected = -1;
inline constexpr int kCableDummyPlug = -2;

/// Component types of jacks.
inline constexpr int kComponentInputJack = 1;
inline constexpr int kComponentOutputJack = 2;

class ACable : public AAssignableComponent
{
public:
    /// Outline of a highlighted jack.
    static constexpr CColor kHighlightColour{224, 192, 0, 255};

    ACable(ACableConnectorStyle* style, InstrumentInterface* ii, int parameter, const std::string& name, int kind,
           bool learnable);

    void paint(CDrawContext* ctx, int x, int y) override;
    virtual void setHighLight(bool on);
    bool isHighLighted() const { return highlight_; }

    int getParameter() const { return parameter_; }
    const std::string& getName() const { return name_; }
    const std::string& getCategory() const { return category_; }
    void setCategory(const std::string& category) { category_ = category; }
    int getKind() const { return kind_; }
    ACableConnectorStyle* getStyle() const { return style_; }
    /// Centre in content coordinates.
    CPoint centre();
    /// A local point in content coordinates.
    CPoint toContent(int x, int y);

protected:
    void paintBitmap(CDrawContext* ctx, int px, int py, int frame);

    ACableConnectorStyle* style_;
    InstrumentInterface* ii_;
    CableConnectionManager* manager_;
    int parameter_;
    std::string name_;
    std::string category_;
    int kind_;
    bool highlight_ = false;
};

class ACableInput : public ACable, public AParameterReceptor
{
public:
    ACableInput(ACableConnectorStyle* style, InstrumentInterface* ii, int parameter, const std::string& name, int kind);

    void paint(CDrawContext* ctx, int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseDragged(int x, int y) override;
    bool mouseReleased(int x, int y) override;
    void setHighLight(bool on) override { ACable::setHighLight(on); }
    void setParameter(int index, float value) override;
    void setHighlight(float) override {}

    float getValue();
    void setValue(float v);
    /// Back to the normalled source (-1).
    void disconnect() { setValue(static_cast<float>(kCableNotConnected)); }
    /// Whether a dummy plug can go in (the style has a plug bitmap).
    bool bouchonnable() const { return style_->plugBitmap != nullptr; }
    bool isDummyPlugShown() const { return dummy_; }

protected:
    bool dummy_ = false;
};

class ACableOutput : public ACable, public AParameterReceptor
{
public:
    static constexpr int kDefaultFlavour = 5;
    ACableOutput(ACableConnectorStyle* style, InstrumentInterface* ii, int outputId, const std::string& name, int kind);

    bool mousePressed(int x, int y, int buttons) override;
    bool mouseDragged(int x, int y) override;
    bool mouseReleased(int x, int y) override;
    void setParameter(int, float) override {}
    void setHighlight(float) override {}
    void setFlavor(int flavour) { flavour_ = flavour; }
    int getFlavor() const { return flavour_; }

private:
    int flavour_ = kDefaultFlavour;
};

class AModulationInput : public ACableInput
{
public:
    /// The central square (local coordinates, inclusive) that grabs the cable.
    static constexpr int kCentreFrom = 6;
    static constexpr int kCentreTo = 13;
    /// Frame shown while nothing is connected.
    static constexpr int kUnconnectedFrame = 31;
    enum Gesture
    {
        kNone = 0,
        kCableGesture = 1,
        kAmountGesture = 2,
    };

    AModulationInput(ACableConnectorStyle* style, InstrumentInterface* ii, int parameter, int amountParameter,
                     const std::string& name, int kind);
    ~AModulationInput() override;

    void paint(CDrawContext* ctx, int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseDragged(int x, int y) override;
    bool mouseReleased(int x, int y) override;
    void setParameter(int index, float value) override;
    void setHighlight(float h) override;

    float getAmountValue();
    void setAmountValue(float v);
    int getAmountParameter() const { return amount_; }
    int gesture() const { return gesture_; }
    AControlPopup* popup() const { return popup_; }

private:
    int amount_;
    int gesture_ = kNone;
    int pressY_ = 0;
    double amountAtPress_ = 0.0;
    AControlPopup* popup_ = nullptr;
    double dragScale_ = 128.0;
    int learnColour_ = -1;
};
