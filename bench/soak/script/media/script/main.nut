// The heap soak (bench_heap_soak): every frame makes one of each kind of object a game shows - a
// full-screen picture, a text, a sound, a particle effect, a model, a point light and a physics body -
// and drops the ones of the frame before, for as long as the program runs. Every 300 frames the game is
// saved and loaded: a load soft-resets the engine, and the run that follows reads the save back, the
// frame's objects with it. It runs over the demo's pictures, sounds, models and fonts.
print("soak: started\n");

::SOAK_FILE <- "soak.sav";
// Left in the save folder across the soft reset: the next run loads instead of starting afresh.
::SOAK_LOAD_MARK <- "soak-load.txt";
::SOAK_SAVE_EVERY <- 300;
// The classes a save may name; a damaged save makes nothing else.
::soakKinds <- { SQSprite = true, SQText = true, SQSound = true, SQParticle = true, SQModel = true,
                 SQPointLight = true, SQRigidBody = true };
// Every saved engine object: its class, its name and the closure that builds it.
::soakObjects <- {};
::soakFrameObjects <- [];
::soakFrame <- 0;

// The engine's, not the save's: every run makes them before a load needs them.
local app = SQApp("soak-app");
app.loadSystemFont("soak", "IPAexGothic", 30, 400, 10, 0, 0);
app.createPhysicsWorld(1);
local floor = SQRigidBody("soak-floor");
floor.createPlane({ x = 0.0, y = 0.0, z = 0.0 }, { x = 0.0, y = 1.0, z = 0.0 }, 1);
local camera = SQCamera("soak-camera");
camera.create(35.0, 1280.0 / 720.0, 0.1, 100.0);
camera.move3D(0.0, 1.0, -5.0, 0, 0);
camera.lookAt(0.0, 0.5, 0.0);
camera.setSceneCamera();

function soakMake(kind, name, build)
{
    local object = ::getroottable()[kind](name);
    ::soakObjects[object] <- { kind = kind, name = name, build = build };
    build(object);
    ::soakFrameObjects.append(object);
    return object;
}

function sparks()
{
    return {
        is_use_particle = 1,
        texture_count = 1,
        texture_use_count = 1,
        occur = { particle_num = { num = 60 }, use_particle_age = 1, particle_age = { time = 500 } },
        move = { velocity = { x = { value = 1.0, use_random = 1, random_range = -2.0 },
                              y = { value = 1.0, use_random = 1, random_range = -2.0 },
                              z = { value = 0.0, use_random = 0 } } },
        sprite = { blend_mode = 1, size = { start = { x = 12.0, y = 12.0 } } },
        texture_filename_list = ["image/petal.png"]
    };
}

// One of each; they live until the next frame's replace them.
function makeFrameObjects(frame)
{
    foreach (object in ::soakFrameObjects)
        delete ::soakObjects[object];
    ::soakFrameObjects = [];
    soakMake("SQSprite", "soak-picture", function(picture) : (frame) {
        picture.create(frame % 2 == 0 ? "image/bg_day.png" : "image/bg_evening.png", -1, 0, 0, 0);
    });
    soakMake("SQText", "soak-text", function(text) : (frame) {
        text.initialize(0);
        text.setFont("soak");
        text.setField(1000, 100);
        text.create("フレーム " + frame + " の文字");
    });
    soakMake("SQSound", "soak-sound", function(sound) {
        sound.load("sound/se.wav");
        sound.play();
    });
    soakMake("SQParticle", "soak-sparks", function(particle) {
        particle.createFromTable(sparks(), 0);
        particle.begin();
    });
    soakMake("SQModel", "soak-model", function(model) : (frame) {
        model.loadModel(frame % 2 == 0 ? "model/ball.glb" : "model/box.glb");
    });
    soakMake("SQPointLight", "soak-light", function(light) { light.create(0.8, 1.3, 0.0, 0.0, 1.0, 0.0); });
    soakMake("SQRigidBody", "soak-body", function(body) {
        body.createSphere(1.0, { x = 0.0, y = 2.0, z = 0.0 }, 0.25, 1);
    });
}

function soakSavePath()
{
    return GetSavePathRoot() + ::SOAK_FILE;
}

function soakSave()
{
    local file = SQFile("soak-save");
    if (file.open(soakSavePath(), 1, 0) != 0)
        return false;
    local writeInfo = function(object) : (file)
    {
        local entry = ::soakObjects[object];
        file.writeString(entry.kind, 1);
        file.writeString(entry.name, 1);
    };
    local writeState = function(object)
    {
        if ("serialize" in object && object.serialize("soak-save") != 1)
            throw "the record of " + ::soakObjects[object].name + " was not written";
    };
    CreateReferenceTable(null, null);
    local result = SerializeRootTable("soak-save", writeInfo, writeState, null);
    ClearReferenceTable();
    // Opening the file for reading closes the written one, which is when it replaces the old save.
    file.open(soakSavePath(), 0, 0);
    return result == 0;
}

function soakLoad()
{
    local file = SQFile("soak-load");
    if (file.open(soakSavePath(), 0, 0) != 0)
        return false;
    local create = function() : (file)
    {
        local kind = file.readString(0);
        local name = file.readString(0);
        if (kind == null || name == null || !(kind in ::soakKinds))
            throw "the save names no object the soak makes";
        return ::getroottable()[kind](name);
    };
    local readState = function(object)
    {
        ::soakObjects[object].build(object);
        if ("deserialize" in object && object.deserialize("soak-load") != 1)
            throw "the record of " + ::soakObjects[object].name + " was not read";
    };
    local result = DeserializeRootTable("soak-load", create, readState, function(object) { return -1; });
    ClearReferenceTable();
    return result == 0;
}

function soakWriteMark(mark)
{
    local path = GetSavePathRoot() + ::SOAK_LOAD_MARK;
    local file = SQFile("soak-mark");
    if (file.open(path, 1, 0) != 0)
        return false;
    file.writeString(mark, 1);
    file.open(path, 0, 0);
    return true;
}

// True once for the run that follows a load's reset.
function soakTakeLoadMark()
{
    local path = GetSavePathRoot() + ::SOAK_LOAD_MARK;
    local file = SQFile("soak-mark");
    if (!CheckFileExists(path) || file.open(path, 0, 0) != 0 || file.readString(0) != "load")
        return false;
    soakWriteMark("");
    return true;
}

if (soakTakeLoadMark())
{
    if (!soakLoad())
    {
        print("soak: the save could not be loaded\n");
        while (true)
            ::suspend();
    }
    print("soak: loaded at frame " + ::soakFrame + "\n");
    // The saved frame's objects are shown once before the next frame's replace them.
    ::suspend();
}

while (true)
{
    makeFrameObjects(::soakFrame);
    ::soakFrame += 1;
    if (::soakFrame % 600 == 0)
        print("soak: frame " + ::soakFrame + "\n");
    ::suspend();
    if (::soakFrame % ::SOAK_SAVE_EVERY == 0)
    {
        if (!soakSave() || !soakWriteMark("load"))
        {
            print("soak: the game could not be saved\n");
            continue;
        }
        SQDes("soak-des").reset();
        while (true)
            ::suspend();
    }
}
