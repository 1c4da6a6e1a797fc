-- Change alerts. The console listens to the channels "UBM" (a manager's rights or block flag
-- changed; payload the manager's key) and "SOU" (a source was added or changed; payload the
-- source's key). It never raises them itself. Channel names are case-sensitive here.

SET search_path TO nur;

CREATE FUNCTION alert_user_manager() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.permission IS DISTINCT FROM OLD.permission
       OR NEW.block_manager IS DISTINCT FROM OLD.block_manager THEN
        PERFORM pg_notify('UBM', NEW.pk_user_manager::text);
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER user_manager_alert AFTER UPDATE ON user_manager
    FOR EACH ROW EXECUTE FUNCTION alert_user_manager();

CREATE FUNCTION alert_bridge_source() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_notify('SOU', NEW.pk_source::text);
    RETURN NEW;
END
$$;

CREATE TRIGGER bridge_source_alert AFTER INSERT OR UPDATE ON bridge_source
    FOR EACH ROW EXECUTE FUNCTION alert_bridge_source();
