/* The test's own JACK clients, in the places of a player and a recorder around the client under
   test: the player plays a known stereo signal into its inputs, the recorder records what its
   outputs return, and the recording is checked to be the volume pump of the standalone's
   settings applied to the signal.

     jack-loop CLIENT DEVICE SECONDS BPM VOLUME [RECORDING.wav]

   CLIENT is the client under test ("Halvorn TAVRO"), DEVICE the JACK device its settings name
   ("system"). The server is the one JACK_DEFAULT_SERVER names; none is started. The effect is
   expected to run PUMP at 1/4 without host sync at BPM, with VOLUME as the depth and the other
   movements off.

   The client under test must have exactly two audio inputs and two audio outputs, fed from and
   feeding DEVICE. The player's signal then replaces DEVICE's capture at its inputs, and its
   outputs go on to DEVICE's playback as well as to the recorder. The signal is a sine on the left
   and the cosine of the same sine on the right, so that at every sample the gain applied is the
   length of the recorded pair over the amplitude.

   The signal is recorded for SECONDS, again and again up to six times while the server reports
   xruns in the recording, and the recording with the fewest is checked: no non-finite sample; the
   output the input of the same frame (the graph runs player, client under test and recorder in
   one period) times one gain on both channels, in every period of a recording without xruns and
   over three beats at least otherwise; the gain falling at every beat of BPM, the intervals
   between falls within one period of the beat, and following the pump's formula.

   Exit status: 0 all holds; 1 something does not; 3 every recording had xruns, and what the
   periods that were not lost show holds. */
#include <jack/jack.h>

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum
{
    idle,
    armed,
    running,
    done
};

enum
{
    passed = 0,
    failed = 1,
    xrunsInEveryRecording = 3
};

// The server runs at this rate, for which the signal is made.
static const double sampleRateHz = 48000.0;
static const double amplitude = 0.5;
static const double toneHz = 440.0;
// How many times the signal is recorded at most, until a recording has no xrun.
static const int maxRecordings = 6;
// The largest difference allowed between a recorded sample and the input times the gain.
static const double sampleTolerance = 1.0e-3;
// A period whose gain stays below this is silent: lost, not pumped.
static const double lostBelow = 0.01;

typedef struct
{
    jack_client_t* player;
    jack_client_t* recorder;
    jack_port_t* out[2];
    jack_port_t* in[2];
    double sampleRate;
    float* recorded[2];
    size_t length;
    atomic_int state;
    _Atomic jack_nframes_t startFrame; // the frame at which the signal starts, once running
    atomic_int xruns;
    atomic_uint playerCycles, recorderCycles; // periods each has run
} Loop;

static void sleepSeconds (double seconds)
{
    struct timespec t = { (time_t) seconds, (long) ((seconds - floor (seconds)) * 1.0e9) };
    nanosleep (&t, NULL);
}

static double signalAt (size_t n, int channel)
{
    const double angle = 2.0 * M_PI * toneHz * (double) n / sampleRateHz;
    return amplitude * (channel == 0 ? sin (angle) : cos (angle));
}

/* The player's audio thread: plays the signal from the first frame of the period after the main
   thread arms it, frame by frame of the server's clock (a period the server skips for it is left
   out, not played late), until the recording is done. Allocates nothing and waits for nothing. */
static int play (jack_nframes_t frames, void* arg)
{
    Loop* loop = arg;
    float* out[2] = { jack_port_get_buffer (loop->out[0], frames), jack_port_get_buffer (loop->out[1], frames) };
    atomic_fetch_add (&loop->playerCycles, 1);

    int state = atomic_load (&loop->state);
    if (state == armed)
    {
        atomic_store (&loop->startFrame, jack_last_frame_time (loop->player));
        state = running;
        atomic_store (&loop->state, running);
    }

    const jack_nframes_t first = jack_last_frame_time (loop->player) - atomic_load (&loop->startFrame);
    for (jack_nframes_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            out[c][i] = state == running ? (float) signalAt (first + i, c) : 0.0f;
    return 0;
}

/* The recorder's audio thread: keeps what arrives from the frame at which the signal started on,
   frame by frame of the server's clock (a period the server skips for it stays silent), until
   the recording is full. */
static int record (jack_nframes_t frames, void* arg)
{
    Loop* loop = arg;
    atomic_fetch_add (&loop->recorderCycles, 1);
    if (atomic_load (&loop->state) != running)
        return 0;

    const int64_t first = (int32_t) (jack_last_frame_time (loop->recorder) - atomic_load (&loop->startFrame));
    if (first < 0)
        return 0;
    for (int c = 0; c < 2; ++c)
    {
        const float* in = jack_port_get_buffer (loop->in[c], frames);
        for (jack_nframes_t i = 0; i < frames && (size_t) first + i < loop->length; ++i)
            loop->recorded[c][first + i] = in[i];
    }
    if ((size_t) first + frames >= loop->length)
        atomic_store (&loop->state, done);
    return 0;
}

/* The server's xrun notices, counted while the recording runs. */
static int countXrun (void* arg)
{
    Loop* loop = arg;
    if (atomic_load (&loop->state) == running)
        atomic_fetch_add (&loop->xruns, 1);
    return 0;
}

/* Whether the server runs both of the test's clients: each has run some periods within two
   seconds. On a busy machine, jackd 1.9.21 can leave a client waiting for ever when connections
   change while periods run late (the recorder, triggered and never woken, and every period after
   that a "Process error"); the test then opens its clients again. */
static int bothRunning (Loop* loop)
{
    const unsigned player = atomic_load (&loop->playerCycles), recorder = atomic_load (&loop->recorderCycles);
    for (int waited = 0; waited < 20; ++waited)
    {
        sleepSeconds (0.1);
        if (atomic_load (&loop->playerCycles) >= player + 8 && atomic_load (&loop->recorderCycles) >= recorder + 8)
            return 1;
    }
    printf ("in two seconds the player ran %u periods, the recorder %u\n", atomic_load (&loop->playerCycles) - player,
            atomic_load (&loop->recorderCycles) - recorder);
    return 0;
}

/* Opens, sets up and activates the player and the recorder; whether the server runs both. Each
   attempt names its clients anew ("tavro-test-player-1", then "tavro-test-player-2" ...): the
   server drops a closed client's semaphore in its own time, and a new client of the same name
   could be left waiting on the one it drops. */
static int startClients (Loop* loop, int attempt)
{
    jack_status_t status;
    char player[64], recorder[64];
    snprintf (player, sizeof (player), "tavro-test-player-%d", attempt);
    snprintf (recorder, sizeof (recorder), "tavro-test-recorder-%d", attempt);
    loop->player = jack_client_open (player, JackNoStartServer | JackUseExactName, &status);
    loop->recorder = jack_client_open (recorder, JackNoStartServer | JackUseExactName, &status);
    if (loop->player == NULL || loop->recorder == NULL)
        return 0;

    const char* names[2][2] = { { "out_left", "out_right" }, { "in_left", "in_right" } };
    for (int c = 0; c < 2; ++c)
    {
        loop->out[c] = jack_port_register (loop->player, names[0][c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        loop->in[c] = jack_port_register (loop->recorder, names[1][c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (loop->out[c] == NULL || loop->in[c] == NULL)
            return 0;
    }
    jack_set_process_callback (loop->player, play, loop);
    jack_set_process_callback (loop->recorder, record, loop);
    jack_set_xrun_callback (loop->player, countXrun, loop);
    return jack_activate (loop->player) == 0 && jack_activate (loop->recorder) == 0 && bothRunning (loop);
}

/* Connects the player to the inputs of the client under test, in place of the device's capture,
   and its outputs to the recorder; whether the server runs both of the test's clients then. */
static int connectClients (jack_client_t* client, Loop* loop, const char* const* inputs, const char* const* outputs, const char* device)
{
    for (int c = 0; c < 2; ++c)
    {
        char capture[256];
        snprintf (capture, sizeof (capture), "%s:capture_%d", device, c + 1);
        const int connectedIn = jack_connect (client, jack_port_name (loop->out[c]), inputs[c]);
        const int connectedOut = jack_connect (client, outputs[c], jack_port_name (loop->in[c]));
        const int fromDevice = jack_port_connected_to (jack_port_by_name (client, inputs[c]), capture);
        const int disconnected = fromDevice ? jack_disconnect (client, capture, inputs[c]) : 0;
        if ((connectedIn != 0 && connectedIn != EEXIST) || (connectedOut != 0 && connectedOut != EEXIST) || disconnected != 0)
        {
            printf ("connecting channel %d: %d, %d, disconnecting the device: %d\n", c + 1, connectedIn, connectedOut, disconnected);
            return 0;
        }
    }
    return bothRunning (loop);
}

/* Plays and records once, the whole length, from the next period on. Returns the number of xruns
   the server reported meanwhile, or -1 when the recording did not finish in time. */
static int recordOnce (Loop* loop, double seconds)
{
    for (int c = 0; c < 2; ++c)
        memset (loop->recorded[c], 0, loop->length * sizeof (float));
    atomic_store (&loop->xruns, 0);
    atomic_store (&loop->state, armed);
    for (int waited = 0; atomic_load (&loop->state) != done; ++waited)
    {
        if (waited > (int) (seconds * 10.0) + 100)
        {
            printf ("stalled: the player ran %u periods, the recorder %u\n", atomic_load (&loop->playerCycles), atomic_load (&loop->recorderCycles));
            return -1;
        }
        sleepSeconds (0.1);
    }
    return atomic_load (&loop->xruns);
}

static int fail (const char* message)
{
    fprintf (stderr, "FAIL: %s\n", message);
    return 1;
}

/* 0 when the condition holds; otherwise 1, and the failure said. */
static int check (int holds, const char* message)
{
    return holds ? 0 : fail (message);
}

/* The client's ports of one direction (JackPortIsInput or JackPortIsOutput), by their full names;
   the list ends with NULL and is freed with jack_free. */
static const char** portsOf (jack_client_t* client, const char* name, unsigned long direction, int* count)
{
    const char** all = jack_get_ports (client, NULL, JACK_DEFAULT_AUDIO_TYPE, direction);
    *count = 0;
    if (all == NULL)
        return NULL;

    const size_t prefix = strlen (name);
    int kept = 0;
    for (int i = 0; all[i] != NULL; ++i)
        if (strncmp (all[i], name, prefix) == 0 && all[i][prefix] == ':')
            all[kept++] = all[i];
    all[kept] = NULL;
    *count = kept;
    return all;
}

/* Whether the port is connected to exactly the one port named. */
static int connectedOnlyTo (jack_client_t* client, const char* port, const char* other)
{
    const char** connections = jack_port_get_all_connections (client, jack_port_by_name (client, port));
    const int result = connections != NULL && connections[0] != NULL && connections[1] == NULL
                       && strcmp (connections[0], other) == 0;
    printf ("  %s: connected to %s\n", port, connections != NULL && connections[0] != NULL ? connections[0] : "nothing");
    jack_free (connections);
    return result;
}

static void writeWav (const char* path, float* const* channels, size_t length, double sampleRate)
{
    FILE* f = fopen (path, "wb");
    if (f == NULL)
        return;

    const uint32_t dataBytes = (uint32_t) (length * 2 * sizeof (float));
    const uint32_t rate = (uint32_t) sampleRate, byteRate = rate * 2 * sizeof (float), chunk = 16;
    const uint16_t format = 3, numChannels = 2, blockAlign = 2 * sizeof (float), bits = 32;
    const uint32_t riffBytes = 4 + 8 + chunk + 8 + dataBytes;
    fwrite ("RIFF", 1, 4, f);
    fwrite (&riffBytes, 4, 1, f);
    fwrite ("WAVEfmt ", 1, 8, f);
    fwrite (&chunk, 4, 1, f);
    fwrite (&format, 2, 1, f);
    fwrite (&numChannels, 2, 1, f);
    fwrite (&rate, 4, 1, f);
    fwrite (&byteRate, 4, 1, f);
    fwrite (&blockAlign, 2, 1, f);
    fwrite (&bits, 2, 1, f);
    fwrite ("data", 1, 4, f);
    fwrite (&dataBytes, 4, 1, f);
    for (size_t n = 0; n < length; ++n)
        for (int c = 0; c < 2; ++c)
            fwrite (&channels[c][n], sizeof (float), 1, f);
    fclose (f);
}

/* The gain that PUMP at one beat per cycle applies from a cycle's first sample on, as the effect
   computes it: the curve 1 - e^(-7 x) at the cycle position x, followed by a one-pole smoother
   with a 2 ms time constant, and the gain 1 - depth * (1 - smoothed curve). */
typedef struct
{
    double increment, coefficient, depth;
    double phase, smoothed;
} Pump;

static Pump pumpFromCycleStart (double bpm, double depth, double sampleRate)
{
    Pump p;
    p.increment = bpm / (60.0 * sampleRate);
    p.coefficient = 1.0 - exp (-1.0 / (0.002 * sampleRate));
    p.depth = depth;
    p.phase = 0.0;
    p.smoothed = 1.0 - exp (-7.0 * (1.0 - p.increment)); // settled at the end of the cycle before
    return p;
}

static double nextGain (Pump* p)
{
    const double curve = 1.0 - exp (-7.0 * p->phase);
    p->smoothed += (curve - p->smoothed) * p->coefficient;
    p->phase += p->increment;
    p->phase -= floor (p->phase);
    return 1.0 - p->depth * (1.0 - p->smoothed);
}

/* The largest difference between the measured gain and the formula's, from a cycle's start at
   sample `start` to sample `end`. */
static double largestPumpError (const double* gain, size_t start, size_t end, double bpm, double depth, double sampleRate)
{
    Pump p = pumpFromCycleStart (bpm, depth, sampleRate);
    double largest = 0.0;
    for (size_t n = start; n < end; ++n)
        largest = fmax (largest, fabs (gain[n] - nextGain (&p)));
    return largest;
}

/* Checks a recording: the output against the input and the gain against the pump, over the
   longest stretch of whole periods in which every output sample is the input of the same frame
   times one gain on both channels (a period the server skipped ends a stretch). With `whole`,
   that stretch must be the whole recording. Reports what it measures; returns the number of
   failures, or -1 when no stretch is long enough to check the beats in. */
static int checkRecording (float* const* recorded, size_t length, jack_nframes_t period, double sampleRate, double bpm, double depth, int whole)
{
    int failures = 0;
    const float* left = recorded[0];
    const float* right = recorded[1];

    size_t firstSound = 0;
    while (firstSound < length && fabsf (left[firstSound]) + fabsf (right[firstSound]) < 1.0e-4f)
        ++firstSound;
    if (firstSound == length)
        return fail ("nothing came back from the client under test (is its input muted?)");

    // The gain at every sample; the periods in which the output is the input times that gain.
    double* gain = malloc (length * sizeof (double));
    if (gain == NULL)
        return fail ("out of memory");
    const size_t numPeriods = length / period;
    size_t goodPeriods = 0, stretchBegin = 0, stretchEnd = 0, runBegin = 0;
    double largestError = 0.0, lowest = 1.0e9, highest = 0.0;
    for (size_t p = 0; p < numPeriods; ++p)
    {
        double periodError = 0.0;
        for (size_t n = p * period; n < (p + 1) * period; ++n)
        {
            gain[n] = hypot (left[n], right[n]) / amplitude;
            periodError = fmax (periodError, fabs (left[n] - gain[n] * signalAt (n, 0)));
            periodError = fmax (periodError, fabs (right[n] - gain[n] * signalAt (n, 1)));
        }
        // A period the server skipped for the client under test or the recorder comes back
        // silent or as an earlier period's samples.
        double loudest = 0.0;
        for (size_t n = p * period; n < (p + 1) * period; ++n)
            loudest = fmax (loudest, gain[n]);
        if (periodError > sampleTolerance || loudest < lostBelow)
        {
            runBegin = (p + 1) * period;
            continue;
        }
        ++goodPeriods;
        if ((p + 1) * period - runBegin > stretchEnd - stretchBegin)
        {
            stretchBegin = runBegin;
            stretchEnd = (p + 1) * period;
        }
    }
    for (size_t n = stretchBegin; n < stretchEnd; ++n)
    {
        lowest = fmin (lowest, gain[n]);
        highest = fmax (highest, gain[n]);
        largestError = fmax (largestError, fmax (fabs (left[n] - gain[n] * signalAt (n, 0)), fabs (right[n] - gain[n] * signalAt (n, 1))));
    }

    printf ("first sound back at frame %zu (the frame it was played at is 0)\n", firstSound);
    printf ("output = input of the same frame times one gain in %zu of %zu periods; longest stretch %.2f s, from frame %zu\n",
            goodPeriods, numPeriods, (double) (stretchEnd - stretchBegin) / sampleRate, stretchBegin);
    printf ("over it: gain from %.3f to %.3f, largest difference from the input times the gain %.2g\n", lowest, highest, largestError);
    if (whole)
    {
        failures += check (firstSound == 0, "the signal came back later than the period it was played in");
        failures += check (goodPeriods == numPeriods, "the output is not the input times one gain on both channels (swapped, filtered, panned or delayed?)");
    }

    // The falls: where the gain crosses halfway down its depth, going down.
    const double beat = 60.0 * sampleRate / bpm;
    if ((double) (stretchEnd - stretchBegin) < 3.0 * beat)
    {
        free (gain);
        if (whole)
            return failures + fail ("no stretch of three beats in which the output is the input times one gain");
        printf ("no stretch of three beats without a lost period: the beats cannot be checked\n");
        return -1;
    }
    const double halfway = 1.0 - depth / 2.0;
    size_t falls[1024];
    size_t numFalls = 0;
    for (size_t n = stretchBegin + 1; n < stretchEnd && numFalls < 1024; ++n)
        if (gain[n - 1] >= halfway && gain[n] < halfway)
            falls[numFalls++] = n;

    const size_t expectedFalls = (size_t) floor ((double) (stretchEnd - stretchBegin) / beat);
    double shortest = beat, longest = beat;
    for (size_t k = 1; k < numFalls; ++k)
    {
        shortest = fmin (shortest, (double) (falls[k] - falls[k - 1]));
        longest = fmax (longest, (double) (falls[k] - falls[k - 1]));
    }
    printf ("beats: %zu falls of the gain, %zu or one more expected at %.1f BPM; intervals %.0f to %.0f frames (a beat is %.1f)\n",
            numFalls, expectedFalls, bpm, shortest, longest, beat);
    failures += check (numFalls >= expectedFalls && numFalls <= expectedFalls + 1, "the gain does not fall once per beat");
    failures += check (shortest >= beat - period && longest <= beat + period, "the gain's falls are not a beat apart within a period");

    // From the first fall on, the gain against the pump's formula, from the cycle's start that
    // fits the first two beats best (a cycle starts a few samples before its fall).
    if (numFalls > 0)
    {
        size_t cycleStart = falls[0];
        double bestFit = 1.0e9;
        for (size_t start = falls[0] > stretchBegin + 400 ? falls[0] - 400 : stretchBegin; start <= falls[0]; ++start)
        {
            const size_t end = start + (size_t) (2.0 * beat) < stretchEnd ? start + (size_t) (2.0 * beat) : stretchEnd;
            const double error = largestPumpError (gain, start, end, bpm, depth, sampleRate);
            if (error < bestFit)
            {
                bestFit = error;
                cycleStart = start;
            }
        }
        const double pumpError = largestPumpError (gain, cycleStart, stretchEnd, bpm, depth, sampleRate);
        printf ("pump: cycles from frame %zu on; largest difference from the formula %.2g\n", cycleStart, pumpError);
        failures += check (pumpError <= 2.0e-3, "the gain does not follow PUMP at the settings' tempo and depth");
    }
    free (gain);
    return failures;
}

int main (int argc, char** argv)
{
    if (argc < 6 || argc > 7)
    {
        fprintf (stderr, "usage: %s CLIENT DEVICE SECONDS BPM VOLUME [RECORDING.wav]\n", argv[0]);
        return 2;
    }
    const char* target = argv[1];
    const char* device = argv[2];
    const double seconds = atof (argv[3]), bpm = atof (argv[4]), depth = atof (argv[5]);
    const char* recordingPath = argc == 7 ? argv[6] : NULL;

    Loop loop;
    memset (&loop, 0, sizeof (loop));
    atomic_init (&loop.state, idle);
    atomic_init (&loop.xruns, 0);

    // A client that only looks at the graph, for as long as the test runs.
    jack_status_t status;
    jack_client_t* const client = jack_client_open ("tavro-test", JackNoStartServer | JackUseExactName, &status);
    if (client == NULL)
    {
        fprintf (stderr, "FAIL: no JACK server to connect to (status 0x%x)\n", (unsigned) status);
        return 1;
    }
    loop.sampleRate = jack_get_sample_rate (client);
    const jack_nframes_t period = jack_get_buffer_size (client);
    printf ("server: %.0f Hz, %u-frame periods\n", loop.sampleRate, period);
    if (loop.sampleRate != sampleRateHz)
        return fail ("the server does not run at 48000 Hz");

    loop.length = (size_t) (seconds * loop.sampleRate);
    for (int c = 0; c < 2; ++c)
    {
        loop.recorded[c] = calloc (loop.length, sizeof (float));
        if (loop.recorded[c] == NULL)
            return fail ("out of memory");
    }

    // The client under test, once it has opened its device: two inputs and two outputs, each
    // connected to the device's port of the same number. Its ports appear first, then it
    // connects them one by one.
    const char **inputs = NULL, **outputs = NULL;
    int numInputs = 0, numOutputs = 0;
    for (int attempt = 0; attempt < 300; ++attempt)
    {
        jack_free (inputs);
        jack_free (outputs);
        inputs = portsOf (client, target, JackPortIsInput, &numInputs);
        outputs = portsOf (client, target, JackPortIsOutput, &numOutputs);
        int allConnected = numInputs > 0 && numOutputs > 0;
        for (int i = 0; allConnected && i < numInputs; ++i)
            allConnected = jack_port_connected (jack_port_by_name (client, inputs[i])) > 0;
        for (int i = 0; allConnected && i < numOutputs; ++i)
            allConnected = jack_port_connected (jack_port_by_name (client, outputs[i])) > 0;
        if (allConnected)
            break;
        sleepSeconds (0.1);
    }
    printf ("%s: %d audio inputs, %d audio outputs\n", target, numInputs, numOutputs);
    if (numInputs != 2 || numOutputs != 2)
        return fail ("the client under test does not have two audio inputs and two audio outputs");

    int routedToDevice = 1;
    for (int c = 0; c < 2; ++c)
    {
        char capture[256], playback[256];
        snprintf (capture, sizeof (capture), "%s:capture_%d", device, c + 1);
        snprintf (playback, sizeof (playback), "%s:playback_%d", device, c + 1);
        routedToDevice &= connectedOnlyTo (client, inputs[c], capture);
        routedToDevice &= connectedOnlyTo (client, outputs[c], playback);
    }
    if (! routedToDevice)
        return fail ("the client under test is not connected to the device its settings name");

    // A player and a recorder, two clients as they would be two programs: the graph runs
    // player, client under test, recorder in that order within each period. The player's signal
    // takes the place of the device's capture at the inputs; the outputs keep going to the
    // device as well as to the recorder.
    int running = 0;
    for (int attempt = 1; attempt <= 5 && ! running; ++attempt)
    {
        if (attempt > 1)
        {
            printf ("opening the player and the recorder again\n");
            if (loop.player != NULL)
                jack_client_close (loop.player);
            if (loop.recorder != NULL)
                jack_client_close (loop.recorder);
        }
        running = startClients (&loop, attempt) && connectClients (client, &loop, inputs, outputs, device);
    }
    if (! running)
        return fail ("the server does not run the test's clients");

    for (int c = 0; c < 2; ++c)
        if (! connectedOnlyTo (client, inputs[c], jack_port_name (loop.out[c])))
            return fail ("the test's player is not all that feeds the client under test");
    jack_free (inputs);
    jack_free (outputs);

    // The server reports an xrun whenever a client's thread starts too late to finish within its
    // period, whatever the client does: on a busy shared machine JACK's own example clients see
    // some too. So the signal is recorded again, up to maxRecordings times, until a recording of
    // the whole length has none; the one with the fewest is checked.
    sleepSeconds (0.5);
    float* fewest[2] = { malloc (loop.length * sizeof (float)), malloc (loop.length * sizeof (float)) };
    if (fewest[0] == NULL || fewest[1] == NULL)
        return fail ("out of memory");
    int fewestXruns = INT_MAX;
    for (int attempt = 1; attempt <= maxRecordings && fewestXruns != 0; ++attempt)
    {
        const int xruns = recordOnce (&loop, seconds);
        if (xruns < 0)
            return fail ("the recording did not finish: the server stopped running the graph");

        size_t nonFinite = 0;
        for (size_t n = 0; n < loop.length; ++n)
            nonFinite += ! isfinite (loop.recorded[0][n]) || ! isfinite (loop.recorded[1][n]);
        printf ("recording %d: %.1f s (%zu frames), %d xruns reported by the server, %zu non-finite samples\n",
                attempt, (double) loop.length / loop.sampleRate, loop.length, xruns, nonFinite);
        if (nonFinite > 0)
            return fail ("non-finite samples in the recording");

        if (xruns < fewestXruns)
        {
            fewestXruns = xruns;
            for (int c = 0; c < 2; ++c)
                memcpy (fewest[c], loop.recorded[c], loop.length * sizeof (float));
        }
    }
    jack_client_close (loop.player);
    jack_client_close (loop.recorder);
    jack_client_close (client);
    if (recordingPath != NULL)
        writeWav (recordingPath, fewest, loop.length, loop.sampleRate);

    if (fewestXruns > 0)
        printf ("every recording had xruns; checking the one with the fewest (%d)\n", fewestXruns);
    if (checkRecording (fewest, loop.length, period, loop.sampleRate, bpm, depth, fewestXruns == 0) > 0)
        return failed;
    if (fewestXruns > 0)
    {
        printf ("the server reported xruns in every recording\n");
        return xrunsInEveryRecording;
    }
    printf ("ok: %.1f s without an xrun\n", (double) loop.length / loop.sampleRate);
    return passed;
}
